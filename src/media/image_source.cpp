// Image source loading.
#include "media/image_source.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"
#include "file_refs/asset_url.h"
#include "helpers/private_scratch.h"
#include "http_utils/checked_download.h"

namespace zarvo {

namespace {

std::string data_url_extension(std::string_view after_data) {
  if (after_data.size() < 9) return "png";
  if (starts_with(after_data, "image/png")) return "png";
  if (starts_with(after_data, "image/jpeg") || starts_with(after_data, "image/jpg")) return "jpg";
  if (starts_with(after_data, "image/gif")) return "gif";
  if (starts_with(after_data, "image/bmp")) return "bmp";
  if (starts_with(after_data, "image/webp")) return "webp";
  if (starts_with(after_data, "image/svg+xml")) return "svg";
  return "png";
}

// A new file "image-<id>.<ext>" holding `bytes`, made exclusively beneath
// the folder held.
Result<std::filesystem::path> write_new_image_beneath(const HeldFolder& target, const std::string& ext,
                                                      std::string_view bytes) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = make_id("image") + "." + ext;
    Result<OwnedFd> made = target.open_file(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!made.ok() && made.error_kind() != ErrorKind::Refused && target.entry(name)) continue;
    if (!made.ok()) return std::move(made).take_error();
    if (Status written = write_all_to_fd(made->fd, bytes); !written.ok()) {
      (void)target.remove(name);
      return std::move(written).take_error();
    }
    return target.shown(name);
  }
  return Error{"could not choose a new image file name"};
}

}  // namespace

std::optional<std::string_view> picture_format_from_bytes(std::string_view b) {
  if (b.size() >= 8 && starts_with(b, std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
  if (b.size() >= 3 && starts_with(b, "\xFF\xD8\xFF")) return "jpg";
  if (b.size() >= 6 && (starts_with(b, "GIF87a") || starts_with(b, "GIF89a"))) return "gif";
  if (b.size() >= 12 && starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP") return "webp";
  return std::nullopt;
}

std::string image_extension_from_bytes(std::string_view b) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 8 && starts_with(b, std::string_view("\x89PNG\r\n\x1a\n", 8))) return "png";
  if (b.size() <= 2) return b == "BM" ? "bmp" : "png";
  if (at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return "jpg";
  if (b.size() > 5 && (starts_with(b, "GIF87a") || starts_with(b, "GIF89a"))) return "gif";
  if (b.size() > 11 && starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP") return "webp";
  if (starts_with(b, "BM")) return "bmp";
  if (b.find("<svg") != std::string_view::npos) return "svg";
  return "png";
}

std::string image_extension_from_url(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  size_t path_start = rest.find('/');
  if (path_start == std::string_view::npos) return {};
  std::string_view path = rest.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  size_t slash = path.rfind('/');
  std::string_view name = path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view ext = trim_view(name.substr(dot + 1));
  while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  std::string lower = text_ascii_lower(ext);
  if (lower == "jpeg") return "jpg";
  return lower;
}

Result<std::string> download_web_image_bytes(std::string_view url, uint64_t max_bytes,
                                             std::chrono::milliseconds time_limit) {
  PrivateScratch scratch("image");
  if (scratch.path().empty()) return Error{"无法创建临时文件夹"};
  const std::filesystem::path temp = scratch.path() / "image.part";
  ZARVO_TRY_STATUS(checked_download(std::string(url), temp, max_bytes, time_limit));
  return read_file_text(temp, max_bytes);
}

Result<std::filesystem::path> load_image_source(std::string_view source, const HeldFolder& target) {
  std::string_view s = trim_view(source);
  if (starts_with(s, "data:")) {
    std::string_view after = s.substr(5);
    std::string ext = data_url_extension(after);
    size_t comma = after.find(',');
    if (comma == std::string_view::npos) return Error{"无效 data URL"};
    ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_lenient(after.substr(comma + 1)));
    return write_new_image_beneath(target, ext, bytes);
  }
  if (starts_with(s, "http://") || starts_with(s, "https://")) {
    // Fetched where no confined run reaches, then copied in whole.
    ZARVO_TRY_ASSIGN(std::string bytes, download_web_image_bytes(s, kWebImageMaxBytes,
                                                                 std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                     kWebImageTimeLimit)));
    std::string ext = image_extension_from_url(s);
    if (ext.empty()) ext = image_extension_from_bytes(bytes);
    return write_new_image_beneath(target, ext, bytes);
  }
  std::error_code ec;
  auto path = asset_url_to_local_path(s);
  if (path && std::filesystem::exists(*path, ec)) return *path;
  return Error{"未找到可用图片源"};
}

}  // namespace zarvo
