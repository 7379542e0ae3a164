// What the sign-in and session channels read of their payload: each field
// counts only as a JSON string that is not blank, and is used trimmed; a
// payload that is no object reads as if every field were absent.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "records/record.h"

namespace zarvo {

struct OfficialAuthRequest {
  std::optional<std::string> phone;
  std::optional<std::string> code;
  std::optional<std::string> invite_code;
  std::optional<std::string> realm;
  std::optional<std::string> reason;

  static constexpr std::string_view record_name = "OfficialAuthRequest";
  static constexpr bool record_defaults = true;
  template <class Self = OfficialAuthRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("phone", &Self::phone), field("code", &Self::code), field("inviteCode", &Self::invite_code),
                      field("realm", &Self::realm), field("reason", &Self::reason)};
  }
};

}  // namespace zarvo
