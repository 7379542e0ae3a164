// Test pictures through stb's encoders and its header reader.
#include "support/test_pictures.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "helpers/text_encodings.h"
#include "support/temp_env.h"

namespace zarvo::testing {

namespace {

std::vector<unsigned char> gradient(int width, int height, uint8_t seed) {
  std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
      p[0] = static_cast<unsigned char>(x * 255 / std::max(1, width - 1));
      p[1] = static_cast<unsigned char>(y * 255 / std::max(1, height - 1));
      p[2] = static_cast<unsigned char>(seed * 37 + 11);
    }
  return pixels;
}

void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

std::string png_bytes(int width, int height, uint8_t seed) {
  std::vector<unsigned char> pixels = gradient(width, height, seed);
  std::string out;
  stbi_write_png_to_func(append_bytes, &out, width, height, 3, pixels.data(), width * 3);
  return out;
}

std::string solid_png_bytes(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = red;
    pixels[i + 1] = green;
    pixels[i + 2] = blue;
  }
  std::string out;
  stbi_write_png_to_func(append_bytes, &out, width, height, 3, pixels.data(), width * 3);
  return out;
}

std::string noise_png_bytes(int width, int height, uint32_t seed) {
  std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3);
  uint32_t state = seed * 2654435761u + 1u;
  for (unsigned char& p : pixels) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    p = static_cast<unsigned char>(state);
  }
  std::string out;
  stbi_write_png_to_func(append_bytes, &out, width, height, 3, pixels.data(), width * 3);
  return out;
}

std::string jpeg_bytes(int width, int height, uint8_t seed) {
  std::vector<unsigned char> pixels = gradient(width, height, seed);
  std::string out;
  stbi_write_jpg_to_func(append_bytes, &out, width, height, 3, pixels.data(), 90);
  return out;
}

std::string write_png(const std::filesystem::path& path, int width, int height, uint8_t seed) {
  std::string bytes = png_bytes(width, height, seed);
  write_file(path, bytes);
  return bytes;
}

std::string write_jpeg(const std::filesystem::path& path, int width, int height, uint8_t seed) {
  std::string bytes = jpeg_bytes(width, height, seed);
  write_file(path, bytes);
  return bytes;
}

std::string data_url(std::string_view mime, std::string_view bytes) {
  return "data:" + std::string(mime) + ";base64," + encode_base64(bytes);
}

std::optional<DecodedPicture> decode_picture(std::string_view bytes) {
  if (bytes.size() > size_t(INT32_MAX)) return std::nullopt;
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &width, &height, &channels, 3);
  if (!pixels) return std::nullopt;
  DecodedPicture picture{width, height, std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 3)};
  stbi_image_free(pixels);
  return picture;
}

std::optional<PictureSize> picture_size(std::string_view bytes) {
  auto picture = decode_picture(bytes);
  if (!picture) return std::nullopt;
  return PictureSize{picture->width, picture->height};
}

}  // namespace zarvo::testing
