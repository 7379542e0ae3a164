// Reference media and media types.
#include "media_providers/reference_media.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <fcntl.h>
#include <chrono>
#include <system_error>

#include "core/atomic_file.h"
#include "file_refs/opened_files.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "file_refs/asset_url.h"
#include "helpers/private_scratch.h"
#include "http_utils/checked_download.h"
#include "http_utils/http_exchange.h"
#include "official_support/official_realm.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kReferenceMaxBytes = 64ull << 20;
constexpr std::chrono::milliseconds kReferenceDownloadTime{60000};

std::string io_error_text(const fs::path& path, std::error_code ec) { return ec.message() + ": " + path.string(); }

// The bytes of a local file the gate admits (a regular file only, judged on
// the file opened).
Result<std::string> read_gated_file(const fs::path& path, const ReferenceFileGate& gate) {
  ZARVO_TRY_ASSIGN(OpenedFile opened, open_gated_file(path, gate));
  return read_opened_file(opened, kReferenceMaxBytes);
}

std::string data_url_of(std::string_view media_type, std::string_view bytes) {
  return "data:" + std::string(media_type) + ";base64," + encode_base64(bytes);
}

bool is_raw_base64(std::string_view text) {
  if (text.size() <= 128) return false;
  for (char c : text) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!ok) return false;
  }
  return true;
}

int64_t now_ms() {
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : ms;
}

// A picture's type told by its first bytes, for downloads whose answer type
// the checked road does not report.
std::optional<std::string> sniff_media_type(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (bytes.starts_with("GIF8")) return "image/gif";
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

std::optional<std::string> header_media_type(const char* value) {
  if (!value) return std::nullopt;
  std::string text(value);
  for (char c : text)
    if (!(c == '\t' || (c >= 0x20 && c < 0x7f))) return std::nullopt;
  std::string type = trim_text(text.substr(0, text.find(';')));
  if (type.empty()) return std::nullopt;
  return type;
}

Error get_failed(long status, const std::string& url, std::string_view body) {
  return Error{"HTTP GET failed status=" + std::to_string(status) + " url=" + url +
               " body=" + std::string(text_char_prefix(utf8_lossy(body), 500))};
}

// One direct GET on the provider's own origin; a redirect is followed only
// while it stays on that origin.
Result<FetchedBytes> direct_get(std::string url, const std::string& origin, const DirectFetchLimits& limits) {
  for (int hop = 0; hop <= 10; ++hop) {
    HttpExchangeRequest request;
    // Only on the configured provider's own origin; any other address is a checked download.
    request.address_source = HttpAddressSource::kConfiguredService;
    request.url = url;
    request.connect_timeout_ms = static_cast<long>(limits.time_limit.count());
    request.timeout_ms = static_cast<long>(limits.time_limit.count());
    request.max_reply_bytes = limits.max_bytes;
    HttpReply reply = send_http_in_process(request);
    if (!reply.ok()) {
      if (reply.failure == HttpFailure::kOverCap)
        return Error{"download larger than " + std::to_string(limits.max_bytes) + " bytes: " + url};
      return Error{reply.failure_detail};
    }
    long status = reply.status;
    if (status >= 300 && status < 400) {
      if (reply.redirect_url.empty()) return get_failed(status, url, reply.body);
      std::string next = reply.redirect_url;
      if (url_origin(next) != origin)
        return Error{"download redirected to another origin: " + next, ErrorKind::Refused};
      url = next;
      continue;
    }
    if (status < 200 || status >= 300) return get_failed(status, url, reply.body);
    return FetchedBytes{header_media_type(reply.content_type.empty() ? nullptr : reply.content_type.c_str()),
                        std::move(reply.body)};
  }
  return Error{"too many redirects: " + url};
}

Result<FetchedBytes> checked_get(const std::string& url, uint64_t max_bytes, std::chrono::milliseconds time_limit) {
  // The part lands in a folder of this program's own, never under a name in
  // the shared temporary folder another user could plant or read.
  PrivateScratch scratch("fetch");
  if (scratch.path().empty()) return Error{"无法创建临时文件夹"};
  const fs::path target = scratch.path() / "fetch.part";
  ZARVO_TRY_STATUS(checked_download(url, target, max_bytes, time_limit));
  ZARVO_TRY_ASSIGN(std::string bytes, read_file_text(target, max_bytes));
  return FetchedBytes{sniff_media_type(bytes), std::move(bytes)};
}

}  // namespace

Result<OpenedFile> open_gated_file(const fs::path& path, const ReferenceFileGate& gate) {
  const Error refused{kReferenceOutsideWorkspace + path.string(), ErrorKind::Refused};
  if (!gate) return refused;
  auto real = gate(path);
  if (!real.ok()) return refused;
  // The file the gate judged is the file opened: a link swapped in since on
  // any part of its path is not followed.
  ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, open_real_path(*real));
  if (!opened) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(*real, ec))) return Error{"文件不存在: " + path.string(), ErrorKind::NotFound};
    return refused;
  }
  // And what was opened is judged where it lies now.
  auto judged = gate(opened->real_path);
  if (!judged.ok() || *judged != opened->real_path) return refused;
  return std::move(*opened);
}

Result<std::string> normalize_reference_image(std::string_view text, const ReferenceFileGate& gate) {
  std::string trimmed = trim_text(text);
  if (trimmed.empty()) return std::string();
  if (starts_with(trimmed, "http://") || starts_with(trimmed, "https://") || starts_with(trimmed, "data:"))
    return trimmed;
  auto local = asset_url_to_local_path(trimmed);
  std::error_code ec;
  if (local && fs::exists(*local, ec)) {
    ZARVO_TRY_ASSIGN(std::string bytes, read_gated_file(*local, gate));
    return data_url_of(mime_type_for_extension(local->string()), bytes);
  }
  if (starts_with(trimmed, "file://")) return Error{"本地图片不存在或无法读取: " + (local ? local->string() : trimmed)};
  if (is_raw_base64(trimmed)) return trimmed;
  ZARVO_TRY_ASSIGN(std::string bytes, read_gated_file(fs::path(trimmed), gate));
  return data_url_of(mime_type_for_extension(trimmed), bytes);
}

Result<fs::path> write_reference_temp_file(std::string_view text, std::string_view prefix,
                                           const ReferenceFileGate& gate) {
  ZARVO_TRY_ASSIGN(std::string normalized, normalize_reference_image(text, gate));
  std::string media_type;
  std::string bytes;
  std::optional<std::string> extension;
  if (auto data = parse_data_url(normalized)) {
    media_type = std::move(data->media_type);
    bytes = std::move(data->bytes);
  } else if (!starts_with(normalized, "http://") && !starts_with(normalized, "https://")) {
    media_type = mime_type_for_extension(text);
    std::error_code ec;
    if (fs::exists(fs::path(std::string(text)), ec)) {
      ZARVO_TRY_ASSIGN(bytes, read_gated_file(fs::path(std::string(text)), gate));
    } else {
      ZARVO_TRY_ASSIGN(bytes, decode_base64_lenient(normalized));
    }
  } else {
    ZARVO_TRY_ASSIGN(FetchedBytes fetched, http_get_bytes(normalized, ""));
    if (fetched.media_type) {
      media_type = *fetched.media_type;
    } else {
      media_type = "application/octet-stream";
      extension = "bin";
    }
    bytes = std::move(fetched.bytes);
  }
  std::string ext = extension.value_or(extension_for_mime_type(media_type));
  // Two references written in the same millisecond must not share a file:
  // the name is claimed with O_EXCL, a later one gains "-<n>".
  std::string stem = "zarvo-" + std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + std::to_string(now_ms());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path target = fs::temp_directory_path() /
                      (attempt == 0 ? stem + "." + ext : stem + "-" + std::to_string(attempt) + "." + ext);
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Error{io_error_text(target, std::error_code(errno, std::generic_category()))};
    }
    ::close(fd);
    ZARVO_TRY_STATUS(write_text_file(target, bytes));
    return target;
  }
  return Error{"no free temporary file name for " + stem};
}

std::optional<DataUrl> parse_data_url(std::string_view text) {
  std::string trimmed = trim_text(text);
  if (!starts_with(trimmed, "data:")) return std::nullopt;
  std::string_view rest = std::string_view(trimmed).substr(5);
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = rest.substr(0, comma);
  std::string_view payload = rest.substr(comma + 1);
  std::string media_type(header.substr(0, header.find(';')));
  if (is_blank(media_type)) media_type = "application/octet-stream";
  if (header.find(";base64") != std::string_view::npos) {
    auto bytes = decode_base64_lenient(payload);
    if (!bytes.ok()) return std::nullopt;
    return DataUrl{std::move(media_type), std::move(bytes).value()};
  }
  return DataUrl{std::move(media_type), std::string(payload)};
}

Result<FetchedBytes> http_get_bytes(const std::string& url, const std::string& provider_origin,
                                    const DirectFetchLimits& limits) {
  std::string origin = url_origin(url);
  if (!provider_origin.empty() && !origin.empty() && origin == url_origin(provider_origin))
    return direct_get(url, origin, limits);
  return checked_get(url, std::min<uint64_t>(limits.max_bytes, kReferenceMaxBytes),
                     std::min(limits.time_limit, kReferenceDownloadTime));
}

std::string mime_type_for_extension(std::string_view name) {
  std::string lower = text_ascii_lower(name);
  struct Entry {
    const char* ending;
    const char* type;
  };
  static constexpr Entry kTable[] = {
      {".png", "image/png"},   {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".webp", "image/webp"},
      {".gif", "image/gif"},   {".mp3", "audio/mpeg"}, {".wav", "audio/wav"},   {".m4a", "audio/mp4"},
      {".aac", "audio/aac"},   {".ogg", "audio/ogg"},  {".mp4", "video/mp4"},   {".mov", "video/quicktime"},
      {".webm", "video/webm"},
  };
  for (const auto& entry : kTable)
    if (ends_with(lower, entry.ending)) return entry.type;
  return "application/octet-stream";
}

std::string extension_for_mime_type(std::string_view media_type) {
  struct Entry {
    const char* type;
    const char* extension;
  };
  static constexpr Entry kTable[] = {
      {"image/png", "png"},  {"image/jpeg", "jpg"}, {"image/webp", "webp"},     {"image/gif", "gif"},
      {"audio/mpeg", "mp3"}, {"audio/wav", "wav"},  {"audio/mp4", "m4a"},       {"audio/aac", "aac"},
      {"audio/ogg", "ogg"},  {"video/mp4", "mp4"},  {"video/quicktime", "mov"}, {"video/webm", "webm"},
  };
  for (const auto& entry : kTable)
    if (media_type == entry.type) return entry.extension;
  return "bin";
}

namespace {

// The keys a request may give a video's length by, in the order they are
// tried: the first that holds a whole number (or its digits) counts.
struct VideoDurationRequest {
  Json duration_seconds;
  Json duration_seconds_snake;
  Json duration;
  Json seconds;

  static constexpr std::string_view record_name = "VideoDurationRequest";
  static constexpr bool record_defaults = true;
  template <class Self = VideoDurationRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("durationSeconds", &Self::duration_seconds),
                      field("duration_seconds", &Self::duration_seconds_snake), field("duration", &Self::duration),
                      field("seconds", &Self::seconds)};
  }
};

}  // namespace

int64_t video_duration_seconds(const Json& request) {
  const VideoDurationRequest given = read_lenient_payload<VideoDurationRequest>(request);
  for (const Json* value : {&given.duration_seconds, &given.duration_seconds_snake, &given.duration, &given.seconds}) {
    std::optional<int64_t> seconds;
    if (value->is_number_integer()) {
      if (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(INT64_MAX)) continue;
      seconds = value->get<int64_t>();
    } else if (value->is_string()) {
      std::string text = trim_text(value->get_ref<const std::string&>());
      std::string_view digits = text;
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      int64_t parsed = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
      if (!digits.empty() && ec == std::errc{} && end == digits.data() + digits.size()) seconds = parsed;
    }
    if (seconds) return std::clamp<int64_t>(*seconds, 1, 15);
  }
  return 8;
}

}  // namespace zarvo
