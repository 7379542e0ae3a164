// Pictures for the vision model: the pixel size from the header, decoding
// (PNG, JPEG, WebP, TIFF with their own libraries, BMP with stb), downscaling
// by area averaging and baseline JPEG encoding without chroma subsampling.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "document_parse/document_file.h"

namespace zarvo {

// A picture of more pixels than this is not decoded.
inline constexpr uint64_t kMaxDecodedPixels = uint64_t{64} * 1000 * 1000;

struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // RGB, row by row
};

// The size from the header, by the extension of the path it is shown by;
// none when unreadable (and always for HEIC, which has no decoder here).
std::optional<ImageSize> read_image_size(const DocumentFile& image);
// Decodes the picture, its format recognised from the content; none when it
// cannot be decoded or holds more than kMaxDecodedPixels.
std::optional<RgbImage> decode_image(const std::filesystem::path& path, std::string_view bytes);
// Scaled to `width` x `height` by averaging the source pixels each target
// pixel covers.
RgbImage downscale_area(const RgbImage& image, uint32_t width, uint32_t height);
// Baseline JPEG at `quality`, YCbCr with 1x1 sampling; the encoder's error
// text on failure.
Result<std::string> encode_jpeg_baseline(const RgbImage& image, int quality);

}  // namespace zarvo
