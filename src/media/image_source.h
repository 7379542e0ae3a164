// Turning an image given as a local path, an asset URL, a base64 data URL or
// a web address into a file on disk.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// The bounds of a web image's download.
inline constexpr uint64_t kWebImageMaxBytes = uint64_t{64} << 20;
inline constexpr std::chrono::minutes kWebImageTimeLimit{10};

// A local file is answered where it is; data URLs and downloads are written
// into the folder held as "image-<id>.<ext>", made exclusively beneath it (a
// web image fetched by the checked download, public addresses only within
// the bounds above, into a private folder first, then copied in), never
// through a link; the path answered is what the folder is known by.
Result<std::filesystem::path> load_image_source(std::string_view source, const HeldFolder& target);

// A web image's bytes, fetched by the checked download into a private
// folder of this program's own (which no confined run sees), within the
// bounds given.
Result<std::string> download_web_image_bytes(std::string_view url, uint64_t max_bytes,
                                             std::chrono::milliseconds time_limit);

// The extension judged from the first bytes of an image.
std::string image_extension_from_bytes(std::string_view bytes);
// "png", "jpg", "webp" or "gif" when the bytes begin with that format's
// signature; none for anything else (a text, a page, an empty answer).
std::optional<std::string_view> picture_format_from_bytes(std::string_view bytes);
// The extension of a URL's path ("jpeg" as "jpg"), or empty.
std::string image_extension_from_url(std::string_view url);

}  // namespace zarvo
