// Pictures for tests, encoded by stb: PNG and JPEG bytes of a small
// colour gradient, written to a file or carried as a data URL, and the
// pixel size that stb decodes from encoded bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::testing {

// A gradient of `width` x `height` RGB pixels; pictures of other seeds
// differ in every pixel.
std::string png_bytes(int width, int height, uint8_t seed = 0);
// A picture of one colour, for checks that look for it in a drawing.
std::string solid_png_bytes(int width, int height, uint8_t red, uint8_t green, uint8_t blue);
std::string jpeg_bytes(int width, int height, uint8_t seed = 0);
// A PNG of noise, which barely compresses: a photograph's weight in bytes
// (about three per pixel); pictures of other seeds differ.
std::string noise_png_bytes(int width, int height, uint32_t seed);

// The PNG above written to `path` (its folders made); answers its bytes.
std::string write_png(const std::filesystem::path& path, int width, int height, uint8_t seed = 0);
std::string write_jpeg(const std::filesystem::path& path, int width, int height, uint8_t seed = 0);

// "data:<mime>;base64,<bytes in base64>".
std::string data_url(std::string_view mime, std::string_view bytes);

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The size of the picture stb decodes from the bytes; none when they do
// not decode.
std::optional<PictureSize> picture_size(std::string_view bytes);

// A decoded picture: its size and its pixels, three bytes (red, green, blue)
// each, row by row.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// The picture stb decodes from the bytes; none when they do not decode.
std::optional<DecodedPicture> decode_picture(std::string_view bytes);

}  // namespace zarvo::testing
