// The values redaction removes beyond its fixed rules: the credentials this
// process holds (model API keys, the official session's tokens, channel
// secrets) and the folders that name the user (the real home folder, the data
// folder's parent), wherever they lie. Loading or saving settings, the model
// configuration or the official session feeds it; logging start-up adds the
// folders. Process-wide and safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// Values shorter than this are not registered: replacing a short common text
// everywhere would garble the logs and hint at the secret.
inline constexpr size_t kMinRegisteredSecretLength = 8;

// Remembers one credential value (trimmed) for the rest of the run.
void register_secret_value(std::string_view value);
// Registers the text of every member whose name marks a credential, at any
// depth; string members that hold JSON text (settings such as
// "ai_sources_json" or "zarvo_auth_session_json") are searched as well.
void register_secrets_in(const Json& value);
// Remembers a folder whose path names the user; "/" and relative paths are
// ignored.
void register_private_folder(const std::filesystem::path& folder);

// Every registered credential replaced by "[REDACTED]".
std::string remove_known_secrets(std::string_view text);
// Every registered folder, as a whole path component, replaced by
// "~/<redacted-path>"; the rest of the path stays.
std::string remove_private_folders(std::string_view text);

// Whether a member name marks a credential for registration (broader than the
// log field rule: any name ending in "token", "secret", "api_key", ...).
bool is_credential_member_name(std::string_view name);

// Forgets everything registered (tests only).
void clear_redaction_registry_for_tests();

}  // namespace zarvo
