#include "helpers/secret_setting_keys.h"

#include <string>

#include "helpers/text_basics.h"

namespace zarvo {

bool is_secret_setting_key(std::string_view key) {
  // The official sign-in session records and the two keys without "api_key"
  // in their names (the settings' own names for them).
  if (key == "zarvo_auth_session_json" || key == "zarvo_auth_sessions_json" || key == "embedding_key" ||
      key == "transcription_key")
    return true;
  std::string lowered = text_ascii_lower(key);
  if (ends_with(lowered, "_json")) return false;
  return ends_with(lowered, "api_key") || ends_with(lowered, "_token") || ends_with(lowered, "_secret") ||
         lowered.find("password") != std::string::npos || ends_with(lowered, "_access_key");
}

}  // namespace zarvo
