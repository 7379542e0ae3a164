// Which files the knowledge index reads as pictures or page images.
#pragma once

#include <filesystem>

namespace zarvo {

// True when the extension, ASCII case ignored, is pdf, png, jpg, jpeg, tif,
// tiff, bmp, heic or webp; false without one or when it is not UTF-8.
bool is_visual_candidate_path(const std::filesystem::path& path);

}  // namespace zarvo
