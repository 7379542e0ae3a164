// The daemon's per-install access token: "assistant-daemon.token" in the
// data folder, 64 hex digits, a 0600 regular file of this user. Every local
// route but the health check and the browsers' preflight requires it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

inline constexpr std::string_view kDaemonTokenFileName = "assistant-daemon.token";

// The token of the folder's file; a file that is missing, not a regular
// file of this user with mode 0600, or not 64 hex digits is replaced by a
// new token first.
Result<std::string> ensure_daemon_token(const std::filesystem::path& data_dir);
// Replaces the token with a new one and answers it.
Result<std::string> rotate_daemon_token(const std::filesystem::path& data_dir);
// Whether the texts are equal, in a time that tells nothing of where they
// differ, nor whether their lengths do.
bool daemon_secret_matches(std::string_view expected, std::string_view presented);

}  // namespace zarvo
