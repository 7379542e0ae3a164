// Bringing a finished video's bytes into the workspace.
#include "media_runtime/media_bytes_fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <system_error>

#include "app_state/workspace.h"
#include "core/cancel_scope.h"
#include "helpers/error_text.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "http_utils/curl_easy.h"
#include "logging/redaction_registry.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTooLarge = "media bytes exceed 2 GiB limit";
constexpr long kDownloadTimeoutSeconds = 600;
constexpr long kMostRedirects = 10;
constexpr int kResumeTries = 4;

std::string io_text(int error) { return io_error_message(std::error_code(error, std::generic_category())); }

Status write_whole(const fs::path& target, const std::string& bytes) {
  fs::path temporary = media_download_temporary(target);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Error{io_error_message(ec)};
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Error{io_text(errno)};
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      int error = errno;
      ::close(fd);
      fs::remove(temporary, ec);
      return Error{io_text(error)};
    }
    written += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  fs::rename(temporary, target, ec);
  if (ec) return Error{io_error_message(ec)};
  return {};
}

struct Transfer {
  FILE* file = nullptr;
  uint64_t offset = 0;   // bytes already in the file when this request began
  uint64_t written = 0;  // bytes written by this request
  long status = 0;
  bool decided = false;  // whether the answer's headers were judged
  bool append = false;
  std::optional<Error> failure;
  std::string content_range;
  std::optional<uint64_t> content_length;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  std::string lower = text_ascii_lower(line);
  if (lower.starts_with("http/")) {
    transfer->content_range.clear();
    transfer->content_length.reset();
  } else if (lower.starts_with("content-range:")) {
    transfer->content_range = trim_text(line.substr(14));
  } else if (lower.starts_with("content-length:")) {
    try {
      transfer->content_length = std::stoull(trim_text(line.substr(15)));
    } catch (...) {
    }
  }
  return size * count;
}

// Judges the answer before its first byte is written: a 206 counts only when
// its range starts where the file ends; anything else starts from 0; a size
// above the limit is refused before a byte is written.
bool decide(Transfer& transfer, CURL* curl) {
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status);
  if (transfer.status < 200 || transfer.status > 299) return true;
  std::string expected = "bytes " + std::to_string(transfer.offset) + "-";
  transfer.append = transfer.status == 206 && transfer.offset > 0 && transfer.content_range.starts_with(expected);
  uint64_t start = transfer.append ? transfer.offset : 0;
  if (transfer.content_length && start + *transfer.content_length > kMostMediaDownloadBytes) {
    transfer.failure = Error{kTooLarge, ErrorKind::InvalidInput};
    return false;
  }
  if (!transfer.append) {
    if (std::fflush(transfer.file) != 0 || ::ftruncate(::fileno(transfer.file), 0) != 0 ||
        std::fseek(transfer.file, 0, SEEK_SET) != 0) {
      transfer.failure = Error{io_text(errno)};
      return false;
    }
    transfer.offset = 0;
  }
  return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  if (transfer->status < 200 || transfer->status > 299) return bytes;  // an error body is not the video
  if (transfer->offset + transfer->written + bytes > kMostMediaDownloadBytes) {
    transfer->failure = Error{kTooLarge, ErrorKind::InvalidInput};
    return 0;
  }
  if (std::fwrite(data, 1, bytes, transfer->file) != bytes) {
    transfer->failure = Error{io_text(errno)};
    return 0;
  }
  transfer->written += bytes;
  return bytes;
}

int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return cancel_requested() ? 1 : 0; }

struct Decider {
  Transfer* transfer;
  CURL* curl;
};

size_t on_body_deciding(char* data, size_t size, size_t count, void* user) {
  auto* decider = static_cast<Decider*>(user);
  Transfer& transfer = *decider->transfer;
  if (!transfer.decided) {
    transfer.decided = true;
    if (!decide(transfer, decider->curl)) return 0;
  }
  return on_body(data, size, count, &transfer);
}

std::string origin_of(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  auto end = url.find('/', scheme + 3);
  return text_ascii_lower(url.substr(0, end));
}

// One request; true when the whole body arrived.
Result<bool> download_once(const std::string& url, const fs::path& temporary, const std::optional<std::string>& key,
                           const std::optional<std::string>& key_origin) {
  ZARVO_TRY_STATUS(curl_global_ready());
  ZARVO_TRY_ASSIGN(CurlEasy http, CurlEasy::create("media download failed: cannot create an HTTP client"));
  CURL* curl = http.handle();
  std::error_code ec;
  uint64_t have = fs::exists(temporary, ec) ? fs::file_size(temporary, ec) : 0;
  if (ec) have = 0;
  FILE* file = std::fopen(temporary.c_str(), have > 0 ? "r+b" : "w+b");
  if (!file) return Error{io_text(errno)};
  std::fseek(file, 0, SEEK_END);
  Transfer transfer;
  transfer.file = file;
  transfer.offset = have;
  Decider decider{&transfer, curl};
  std::string range = std::to_string(have) + "-";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (have > 0) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body_deciding);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &decider);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMostRedirects);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kDownloadTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  // The video as stored, never re-encoded on the way: a Range resume counts
  // bytes of the file itself.
  http.add_header("Accept: video/mp4,application/octet-stream,*/*");
  http.add_header("Accept-Encoding: identity");
  // The key goes only to the provider's own origin, and never after a redirect elsewhere.
  if (key && !key->empty() && key_origin && origin_of(url) == *key_origin) {
    register_secret_value(*key);
    http.add_header("Authorization: Bearer " + *key);
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
  }
  CURLcode code = curl_easy_perform(curl);
  std::fflush(file);
  ::fsync(::fileno(file));
  std::fclose(file);
  if (transfer.failure) return *transfer.failure;
  if (code == CURLE_ABORTED_BY_CALLBACK) return Error{kWorkStoppedText, ErrorKind::Cancelled};
  if (transfer.status != 0 && (transfer.status < 200 || transfer.status > 299))
    return Error{"media download failed: HTTP " + std::to_string(transfer.status), ErrorKind::OutsideService};
  if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING) return false;
  if (code != CURLE_OK)
    return Error{"media download failed: " + http.failure_detail(code), ErrorKind::OutsideService};
  return true;
}

Status download(const std::string& url, const fs::path& target, const std::optional<std::string>& key,
                const std::optional<std::string>& key_origin) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Error{io_error_message(ec)};
  fs::path temporary = media_download_temporary(target);
  for (int attempt = 0; attempt < kResumeTries; ++attempt) {
    auto done = download_once(url, temporary, key, key_origin);
    if (!done.ok()) {
      // A refused size leaves nothing behind; a cut transfer keeps its bytes for the resume.
      if (done.error_kind() == ErrorKind::InvalidInput) fs::remove(temporary, ec);
      return std::move(done).take_error();
    }
    if (*done) {
      fs::rename(temporary, target, ec);
      if (ec) return Error{io_error_message(ec)};
      return {};
    }
  }
  return Error{"media download failed: the transfer kept breaking off"};
}

// A local file a provider named: only a regular file whose real path lies
// in the workspace root or its media folder.
Result<fs::path> local_source(AppState& state, std::string location) {
  for (std::string_view prefix : {"file://", "local-file://", "zarvo-asset://asset/"})
    if (text_ascii_lower(location).starts_with(prefix)) {
      location = location.substr(prefix.size());
      if (prefix == "zarvo-asset://asset/")
        location = "/" + percent_decode(location);
      else
        location = percent_decode(location);
      break;
    }
  fs::path path(location);
  auto root = workspace_root(state);
  auto media = workspace_media_dir(state);
  if (path.is_relative() && media.ok()) path = *media / path;
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  bool inside =
      !ec && ((root.ok() && real_path_lies_within(real, *root)) || (media.ok() && real_path_lies_within(real, *media)));
  if (!inside || !fs::is_regular_file(real, ec)) return Error{"video artifact source is not readable: " + location};
  return real;
}

}  // namespace

fs::path media_download_temporary(const fs::path& target) {
  fs::path temporary = target;
  temporary += ".tmp";
  return temporary;
}

Status write_inline_media(const std::string& base64, const fs::path& target) {
  if (base64.size() / 4 * 3 > kMostInlineMediaBytes) return Error{"inline media exceeds 512 MiB limit"};
  ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_lenient(base64));
  return write_whole(target, bytes);
}

Status fetch_media_bytes(AppState& state, const std::string& location, const fs::path& target,
                         const std::optional<std::string>& bearer_key, const std::optional<std::string>& key_origin) {
  std::string trimmed = trim_text(location);
  std::string lower = text_ascii_lower(trimmed);
  if (lower.starts_with("data:")) {
    auto comma = trimmed.find(',');
    if (comma == std::string::npos) return Error{"video data URL is missing base64 payload"};
    if (text_ascii_lower(trimmed.substr(0, comma)).find(";base64") == std::string::npos)
      return Error{"video data URL must be base64 encoded"};
    return write_inline_media(trimmed.substr(comma + 1), target);
  }
  if (lower.starts_with("http://") || lower.starts_with("https://"))
    return download(trimmed, target, bearer_key, key_origin);
  ZARVO_TRY_ASSIGN(fs::path source, local_source(state, trimmed));
  std::error_code ec;
  if (fs::file_size(source, ec) > kMostMediaDownloadBytes) return Error{kTooLarge, ErrorKind::InvalidInput};
  fs::create_directories(target.parent_path(), ec);
  fs::path temporary = media_download_temporary(target);
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (ec) return Error{io_error_message(ec)};
  fs::rename(temporary, target, ec);
  if (ec) return Error{io_error_message(ec)};
  return {};
}

}  // namespace zarvo
