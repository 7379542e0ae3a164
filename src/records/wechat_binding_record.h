// WechatOfficialBindingRecord: a WeChat official account that the user bound
// for publishing. `secret` is the user's app secret: the store file holds it
// only in protected form, and loaders restore it with
// restore_record_credentials.
#pragma once

#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

struct WechatOfficialBindingRecord {
  std::string id;
  std::string name;
  std::string app_id;
  std::optional<std::string> secret;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> verified_at;
  bool is_active = false;

  bool operator==(const WechatOfficialBindingRecord&) const = default;

  static constexpr std::string_view record_name = "WechatOfficialBindingRecord";
  template <class Self = WechatOfficialBindingRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("appId", &Self::app_id),
        field("secret", &Self::secret, kSecret),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("verifiedAt", &Self::verified_at),
        field("isActive", &Self::is_active),
    };
  }
};

// A binding has no value form: the value form does not protect credentials,
// and replies show a binding only through its public view, without the secret.
Json record_to_value(const WechatOfficialBindingRecord&) = delete;
Json to_json_value(const WechatOfficialBindingRecord&) = delete;

// Compiled once, in the .cpp beside this header.
extern template struct Codec<WechatOfficialBindingRecord>;

}  // namespace zarvo
