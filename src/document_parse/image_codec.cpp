// Image headers, decoders, the area-averaging downscale and the JPEG writer.
#include "document_parse/image_codec.h"

#include <jpeglib.h>
#include <png.h>
#include <stb_image.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "helpers/text_basics.h"

namespace zarvo {
namespace {

bool too_many_pixels(uint64_t w, uint64_t h) { return w == 0 || h == 0 || w * h > kMaxDecodedPixels; }

std::string read_head(const std::filesystem::path& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t big_endian32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// libjpeg reports errors through a jump back to the caller.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void jpeg_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

std::optional<ImageSize> png_size(std::string_view head) {
  if (head.size() < 24 || head.substr(0, 8) != "\x89PNG\r\n\x1a\n" || head.substr(12, 4) != "IHDR") return std::nullopt;
  auto* p = reinterpret_cast<const unsigned char*>(head.data());
  ImageSize size{big_endian32(p + 16), big_endian32(p + 20)};
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

std::optional<RgbImage> decode_jpeg(std::string_view bytes, bool header_only, ImageSize* size) {
  jpeg_decompress_struct cinfo{};
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_error_exit;
  err.mgr.emit_message = jpeg_quiet;
  RgbImage image;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (size) *size = {cinfo.image_width, cinfo.image_height};
  if (header_only || too_many_pixels(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return header_only ? std::optional<RgbImage>(RgbImage{}) : std::nullopt;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  image.width = cinfo.output_width;
  image.height = cinfo.output_height;
  image.pixels.resize(size_t(image.width) * image.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.pixels.data() + size_t(cinfo.output_scanline) * image.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

std::optional<RgbImage> decode_png(std::string_view bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
  if (too_many_pixels(png.width, png.height)) {
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  RgbImage image{png.width, png.height, {}};
  image.pixels.resize(size_t(png.width) * png.height * 3);
  for (size_t i = 0, n = size_t(png.width) * png.height; i < n; ++i)
    for (int c = 0; c < 3; ++c) image.pixels[i * 3 + c] = rgba[i * 4 + c];
  return image;
}

std::optional<RgbImage> decode_webp(std::string_view bytes) {
  int w = 0, h = 0;
  auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!WebPGetInfo(data, bytes.size(), &w, &h) || too_many_pixels(uint64_t(w), uint64_t(h))) return std::nullopt;
  RgbImage image{uint32_t(w), uint32_t(h), {}};
  image.pixels.resize(size_t(w) * h * 3);
  if (!WebPDecodeRGBInto(data, bytes.size(), image.pixels.data(), image.pixels.size(), w * 3)) return std::nullopt;
  return image;
}

TIFF* open_tiff(const std::filesystem::path& path) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  return TIFFOpen(path.c_str(), "r");
}

std::optional<ImageSize> tiff_size(const std::filesystem::path& path) {
  TIFF* tif = open_tiff(path);
  if (!tif) return std::nullopt;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFClose(tif);
  if (w == 0 || h == 0) return std::nullopt;
  return ImageSize{w, h};
}

std::optional<RgbImage> decode_tiff(const std::filesystem::path& path) {
  auto size = tiff_size(path);
  if (!size || too_many_pixels(size->width, size->height)) return std::nullopt;
  TIFF* tif = open_tiff(path);
  if (!tif) return std::nullopt;
  std::vector<uint32_t> raster(size_t(size->width) * size->height);
  bool ok = TIFFReadRGBAImageOriented(tif, size->width, size->height, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tif);
  if (!ok) return std::nullopt;
  RgbImage image{size->width, size->height, {}};
  image.pixels.resize(raster.size() * 3);
  for (size_t i = 0; i < raster.size(); ++i) {
    image.pixels[i * 3] = uint8_t(TIFFGetR(raster[i]));
    image.pixels[i * 3 + 1] = uint8_t(TIFFGetG(raster[i]));
    image.pixels[i * 3 + 2] = uint8_t(TIFFGetB(raster[i]));
  }
  return image;
}

std::optional<RgbImage> decode_bmp(std::string_view bytes) {
  int w = 0, h = 0, n = 0;
  auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  if (!stbi_info_from_memory(data, int(bytes.size()), &w, &h, &n) || too_many_pixels(uint64_t(w), uint64_t(h)))
    return std::nullopt;
  stbi_uc* pixels = stbi_load_from_memory(data, int(bytes.size()), &w, &h, &n, 3);
  if (!pixels) return std::nullopt;
  RgbImage image{uint32_t(w), uint32_t(h), std::vector<uint8_t>(pixels, pixels + size_t(w) * h * 3)};
  stbi_image_free(pixels);
  return image;
}

}  // namespace

std::optional<ImageSize> read_image_size(const DocumentFile& image) {
  const std::filesystem::path& path = image.read;
  std::string ext = text_ascii_lower(image.shown.extension().string());
  if (ext == ".png") return png_size(read_head(path, 32));
  if (ext == ".jpg" || ext == ".jpeg") {
    ImageSize size;
    // The header may sit after large metadata segments: read the file.
    if (decode_jpeg(read_all(path), true, &size) && size.width && size.height) return size;
    return std::nullopt;
  }
  if (ext == ".webp") {
    std::string head = read_head(path, 64);
    int w = 0, h = 0;
    if (WebPGetInfo(reinterpret_cast<const uint8_t*>(head.data()), head.size(), &w, &h))
      return ImageSize{uint32_t(w), uint32_t(h)};
    return std::nullopt;
  }
  if (ext == ".tif" || ext == ".tiff") return tiff_size(path);
  if (ext == ".bmp") {
    std::string head = read_head(path, 64);
    int w = 0, h = 0, n = 0;
    if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(head.data()), int(head.size()), &w, &h, &n) && w > 0 &&
        h > 0)
      return ImageSize{uint32_t(w), uint32_t(h)};
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<RgbImage> decode_image(const std::filesystem::path& path, std::string_view bytes) {
  if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") return decode_png(bytes);
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return decode_jpeg(bytes, false, nullptr);
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return decode_webp(bytes);
  if (bytes.size() >= 4 &&
      (bytes.substr(0, 4) == std::string_view("II*\0", 4) || bytes.substr(0, 4) == std::string_view("MM\0*", 4)))
    return decode_tiff(path);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "BM") return decode_bmp(bytes);
  return std::nullopt;
}

RgbImage downscale_area(const RgbImage& src, uint32_t width, uint32_t height) {
  // Separable box filter with fractional coverage at the edges.
  auto weights = [](uint32_t from, uint32_t to) {
    struct Span {
      uint32_t first;
      std::vector<double> w;
    };
    std::vector<Span> spans(to);
    double scale = double(from) / double(to);
    for (uint32_t i = 0; i < to; ++i) {
      double a = i * scale, b = (i + 1) * scale;
      uint32_t first = uint32_t(a);
      uint32_t last = std::min<uint32_t>(from - 1, uint32_t(std::ceil(b) - 1));
      spans[i].first = first;
      for (uint32_t s = first; s <= last; ++s) {
        double cover = std::min<double>(b, s + 1) - std::max<double>(a, s);
        spans[i].w.push_back(cover / scale);
      }
    }
    return spans;
  };
  auto xs = weights(src.width, width);
  auto ys = weights(src.height, height);
  std::vector<double> rows(size_t(width) * src.height * 3);
  for (uint32_t y = 0; y < src.height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (size_t k = 0; k < xs[x].w.size(); ++k)
          sum += xs[x].w[k] * src.pixels[(size_t(y) * src.width + xs[x].first + k) * 3 + c];
        rows[(size_t(y) * width + x) * 3 + c] = sum;
      }
  RgbImage out{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (size_t k = 0; k < ys[y].w.size(); ++k)
          sum += ys[y].w[k] * rows[(size_t(ys[y].first + k) * width + x) * 3 + c];
        out.pixels[(size_t(y) * width + x) * 3 + c] = uint8_t(std::clamp(sum + 0.5, 0.0, 255.0));
      }
  return out;
}

Result<std::string> encode_jpeg_baseline(const RgbImage& image, int quality) {
  jpeg_compress_struct cinfo{};
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_error_exit;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return Error{std::string(err.message)};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  for (int i = 0; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + size_t(cinfo.next_scanline) * image.width * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace zarvo
