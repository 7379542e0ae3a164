// Shortest decimal numbers and the account facts of the learning documents.
#include "profile_learning/learning_text.h"

#include <charconv>
#include <cmath>

#include "helpers/json_members.h"

namespace zarvo {

std::string decimal_text(double value) {
  if (!std::isfinite(value)) return "0";
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

std::optional<std::string> profile_text(const Json& profile, std::string_view key) {
  if (!profile.is_object()) return std::nullopt;
  return json_non_empty_string(profile, key);
}

std::string account_display_name(const Json& profile) {
  return profile_text(profile, "username").value_or("未命名账号");
}

}  // namespace zarvo
