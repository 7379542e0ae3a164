// Which source files visual indexing handles, and how large a source file
// may be to be indexed at all, both by the file's extension.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zarvo {

inline constexpr uint64_t kPdfSizeLimit = uint64_t{128} << 20;
inline constexpr uint64_t kImageSizeLimit = uint64_t{64} << 20;
inline constexpr uint64_t kOtherFileSizeLimit = uint64_t{4} << 20;

// The extension after the last "." of the file name, ASCII letters
// lower-cased; none without one or when it is not UTF-8.
std::optional<std::string> lower_file_extension(const std::filesystem::path& path);
// pdf, png, jpg, jpeg, tif, tiff, bmp, heic or webp (not gif).
bool is_visual_candidate_path(const std::filesystem::path& path);
// 128 MiB for a PDF, 64 MiB for an image, 4 MiB for anything else; a file of
// exactly the limit is indexed.
uint64_t source_file_size_limit(const std::filesystem::path& path);

}  // namespace zarvo
