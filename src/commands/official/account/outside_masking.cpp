// Masking the official account's replies for callers outside the window.
#include "commands/official/account/outside_masking.h"

#include <array>
#include <string_view>

#include "commands/system/settings_secrets.h"

namespace zarvo {

namespace {

constexpr auto kSessionSecretMembers = std::to_array<std::string_view>(
    {"accessToken", "refreshToken", "apiKey", "access_token", "refresh_token", "api_key"});
constexpr auto kKeyMembers = std::to_array<std::string_view>({"apiKey", "api_key"});

void mask_value(Json& value);

void strip_session(Json& session) {
  for (std::string_view member : kSessionSecretMembers) session.erase(std::string(member));
}

void mask_object(Json& object) {
  for (std::string_view member : kKeyMembers) {
    auto it = object.find(std::string(member));
    if (it != object.end() && it->is_string()) *it = mask_secret_text(it->get_ref<const std::string&>());
  }
  for (auto& [name, member] : object.items()) {
    // A session may sit at any depth (the bootstrap's "authState" carries one).
    if (name == "session" && member.is_object()) strip_session(member);
    mask_value(member);
  }
}

void mask_value(Json& value) {
  if (value.is_object()) {
    mask_object(value);
  } else if (value.is_array()) {
    for (Json& element : value) mask_value(element);
  }
}

}  // namespace

Json mask_official_reply_for_outside(Json reply) {
  mask_value(reply);
  return reply;
}

}  // namespace zarvo
