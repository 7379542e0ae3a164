// A finished video's bytes brought into a file: inline base64 or a data URL
// (at most 512 MiB), a local file of the workspace, or an address on the
// provider's own origin (http and https only, redirects too, at most 10)
// streamed into "<target>.tmp", resumed by Range from what is there, at most
// 2 GiB, then renamed onto the target; any other address is a checked
// download (`checked_download_resumed`: public addresses only), streamed and
// resumed the same way. A job cancelled meanwhile stops the transfer within a
// second.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

inline constexpr uint64_t kMostMediaDownloadBytes = 2ull << 30;
inline constexpr uint64_t kMostInlineMediaBytes = 512ull << 20;

// The temporary file a download of `target` streams into.
std::filesystem::path media_download_temporary(const std::filesystem::path& target);

// Writes the bytes of the location into `target`, which must lie in the
// workspace: beneath its folder held, no link on the way followed (one there
// is refused); the bearer key is sent only to the provider's own origin.
Status fetch_media_bytes(AppState& state, const std::string& location, const std::filesystem::path& target,
                         const std::optional<std::string>& bearer_key = std::nullopt,
                         const std::optional<std::string>& key_origin = std::nullopt);

// Decodes inline base64 video data into `target`.
Status write_inline_media(AppState& state, const std::string& base64, const std::filesystem::path& target);

// Removes the temporary a download of `target` streams into, beneath its
// folder held (a cancelled job's).
void remove_media_download_temporary(AppState& state, const std::filesystem::path& target);

}  // namespace zarvo
