// Bringing a finished video's bytes into the workspace.
#include "media_runtime/media_bytes_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/cancel_scope.h"
#include "file_refs/opened_files.h"
#include "helpers/error_text.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"
#include "http_utils/checked_download.h"
#include "http_utils/http_exchange.h"
#include "logging/redaction_registry.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTooLarge = "media bytes exceed 2 GiB limit";
constexpr long kDownloadTimeoutMs = 600000;
constexpr long kMostRedirects = 10;
constexpr int kResumeTries = 4;

std::string io_text(int error) { return io_error_message(std::error_code(error, std::generic_category())); }

// Where a target lies beneath the held workspace root: its folder (made
// where missing, no link on the way) and its name. A target elsewhere is
// refused.
struct TargetPlace {
  HeldFolder folder;
  std::string name;
  std::string temporary() const { return name + ".tmp"; }
};

Result<TargetPlace> target_place(AppState& state, const fs::path& target) {
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  const fs::path inner = target.lexically_normal().lexically_relative(root.path());
  if (inner.empty() || *inner.begin() == ".." || !is_beneath_path(inner) || !inner.has_filename())
    return Error{"媒体文件不在工作区内: " + target.string(), ErrorKind::Refused};
  ZARVO_TRY_ASSIGN(HeldFolder folder, root.folder(inner.parent_path(), true));
  return TargetPlace{std::move(folder), inner.filename().string()};
}

// The place's temporary file, fsynced, renamed over its name.
Status place_temporary(const TargetPlace& place, int fd) {
  ::fsync(fd);
  return place.folder.rename(place.temporary(), place.name, true);
}

Status write_whole(const TargetPlace& place, const std::string& bytes) {
  ZARVO_TRY_ASSIGN(OwnedFd fd, place.folder.open_file(place.temporary(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  if (Status written = write_all_to_fd(fd.fd, bytes); !written.ok()) {
    (void)place.folder.remove(place.temporary());
    return written;
  }
  return place_temporary(place, fd.fd);
}

// The bytes of the descriptor `from`, from its start, written to the place
// through its temporary.
Status copy_into(const TargetPlace& place, int from) {
  ZARVO_TRY_ASSIGN(OwnedFd fd, place.folder.open_file(place.temporary(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    ssize_t got = ::pread(from, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    Status step = got < 0 ? Status(Error{io_text(errno)})
                          : write_all_to_fd(fd.fd, std::string_view(buffer, static_cast<size_t>(got > 0 ? got : 0)));
    if (!step.ok()) {
      (void)place.folder.remove(place.temporary());
      return step;
    }
    if (got == 0) break;
    at += got;
  }
  return place_temporary(place, fd.fd);
}

struct Transfer {
  FILE* file = nullptr;
  uint64_t offset = 0;   // bytes already in the file when this request began
  uint64_t written = 0;  // bytes written by this request
  long status = 0;
  bool decided = false;  // whether the answer's headers were judged
  bool append = false;
  bool restarts = false;  // a range that does not continue the file: emptied, asked again whole
  std::optional<Error> failure;
  std::string content_range;
  std::optional<uint64_t> content_length;
};

void on_header(Transfer& transfer, std::string_view bytes) {
  std::string line(bytes);
  std::string lower = text_ascii_lower(line);
  if (lower.starts_with("http/")) {
    transfer.content_range.clear();
    transfer.content_length.reset();
    // "HTTP/1.1 206 Partial Content": the status of the answer now arriving.
    size_t space = line.find(' ');
    transfer.status = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
  } else if (lower.starts_with("content-range:")) {
    transfer.content_range = trim_text(line.substr(14));
  } else if (lower.starts_with("content-length:")) {
    try {
      transfer.content_length = std::stoull(trim_text(line.substr(15)));
    } catch (...) {
    }
  }
}

// Judges the answer before its first byte is written: a 206 counts only when
// its range starts where the file ends; any other 2xx starts from 0, and a
// 206 from elsewhere empties the file and stops, so the next try asks for it
// whole; a size above the limit is refused before a byte is written.
bool decide(Transfer& transfer) {
  if (transfer.status < 200 || transfer.status > 299) return true;
  std::string expected = "bytes " + std::to_string(transfer.offset) + "-";
  const bool continues = transfer.status == 206 && transfer.content_range.starts_with(expected);
  transfer.append = continues && transfer.offset > 0;
  transfer.restarts = transfer.status == 206 && !continues;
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
  return !transfer.restarts;
}

bool on_body(Transfer& transfer, std::string_view bytes) {
  if (!transfer.decided) {
    transfer.decided = true;
    if (!decide(transfer)) return false;
  }
  if (transfer.status < 200 || transfer.status > 299) return true;  // an error body is not the video
  if (transfer.offset + transfer.written + bytes.size() > kMostMediaDownloadBytes) {
    transfer.failure = Error{kTooLarge, ErrorKind::InvalidInput};
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), transfer.file) != bytes.size()) {
    transfer.failure = Error{io_text(errno)};
    return false;
  }
  transfer.written += bytes.size();
  return true;
}

std::string origin_of(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  auto end = url.find('/', scheme + 3);
  return text_ascii_lower(url.substr(0, end));
}

// One request; true when the whole body arrived.
Result<bool> download_once(const std::string& url, const TargetPlace& place, const std::optional<std::string>& key,
                           const std::optional<std::string>& key_origin) {
  // The temporary opened beneath the place's folder, never through a link.
  ZARVO_TRY_ASSIGN(OwnedFd opened, place.folder.open_file(place.temporary(), O_RDWR | O_CREAT, 0600));
  struct stat info {};
  uint64_t have = ::fstat(opened.fd, &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  FILE* file = ::fdopen(opened.fd, "r+b");
  if (!file) return Error{io_text(errno)};
  opened.fd = -1;  // the stream owns it now
  std::fseek(file, 0, SEEK_END);
  Transfer transfer;
  transfer.file = file;
  transfer.offset = have;
  HttpExchangeRequest request;
  // The provider's own origin (download() sends nothing else this way).
  request.address_source = HttpAddressSource::kConfiguredService;
  request.url = url;
  if (have > 0) request.headers.push_back("Range: bytes=" + std::to_string(have) + "-");
  // The video as stored, never re-encoded on the way: a Range resume counts
  // bytes of the file itself.
  request.headers.push_back("Accept: video/mp4,application/octet-stream,*/*");
  request.headers.push_back("Accept-Encoding: identity");
  request.on_header = [&transfer](std::string_view line) { on_header(transfer, line); };
  request.on_body = [&transfer](std::string_view bytes) { return on_body(transfer, bytes); };
  // The file takes at most kMostMediaDownloadBytes, counted by on_body.
  request.sink_bounds_itself = true;
  request.max_redirects = kMostRedirects;
  request.connect_timeout_ms = kDownloadTimeoutMs;
  request.timeout_ms = kDownloadTimeoutMs;
  request.no_proxy = "localhost,127.0.0.1,::1";
  // The key goes only to the provider's own origin, and never after a redirect elsewhere.
  if (key && !key->empty() && key_origin && origin_of(url) == *key_origin) {
    register_secret_value(*key);
    request.bearer_key = *key;
  }
  HttpReply reply = send_http_in_process(request);
  std::fflush(file);
  ::fsync(::fileno(file));
  std::fclose(file);
  if (transfer.failure) return *transfer.failure;
  if (transfer.restarts) return false;
  if (reply.failure == HttpFailure::kCancelled) return Error{kWorkStoppedText, ErrorKind::Cancelled};
  if (reply.status != 0 && (reply.status < 200 || reply.status > 299))
    return Error{"media download failed: HTTP " + std::to_string(reply.status), ErrorKind::OutsideService};
  if (reply.failure == HttpFailure::kCutShort) return false;
  if (!reply.ok()) return Error{"media download failed: " + reply.failure_detail, ErrorKind::OutsideService};
  return true;
}

Status download(AppState& state, const std::string& url, const TargetPlace& place,
                const std::optional<std::string>& key, const std::optional<std::string>& key_origin) {
  // Only the provider's own origin is the service the person configured; any
  // other address (a store the answer names, or what a job's record in the
  // workspace was rewritten to) is a web address, judged by the web rules.
  // Either way a broken transfer is resumed from the bytes it left. A web
  // address's bytes arrive in a private part of the data folder, then are
  // copied in beneath the place's folder; the provider's go into the
  // place's temporary beneath it.
  const bool judged = !key_origin || origin_of(url) != *key_origin;
  std::optional<fs::path> part;
  if (judged) {
    ZARVO_TRY_ASSIGN(fs::path data, app_data_dir(state));
    const fs::path scratch = data / "tmp" / "media-downloads";
    ZARVO_TRY_STATUS(create_private_dirs(scratch));
    part = scratch / (make_id("media") + ".part");
  }
  auto drop_part = [&] {
    std::error_code ec;
    if (part) fs::remove(*part, ec);
  };
  for (int attempt = 0; attempt < kResumeTries; ++attempt) {
    auto done = judged ? checked_download_resumed(url, *part, kMostMediaDownloadBytes,
                                                  std::chrono::milliseconds(kDownloadTimeoutMs))
                       : download_once(url, place, key, key_origin);
    if (!done.ok()) {
      // A refused size or address leaves nothing behind; a cut transfer keeps its bytes for the resume.
      // The data folder's part goes with the call that made it.
      if (judged) drop_part();
      else if (done.error_kind() == ErrorKind::InvalidInput || done.error_kind() == ErrorKind::Refused)
        (void)place.folder.remove(place.temporary());
      return std::move(done).take_error();
    }
    if (!*done) continue;
    if (!judged) return place.folder.rename(place.temporary(), place.name, true);
    OwnedFd from(::open(part->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    Status copied = from.fd < 0 ? Status(Error{io_text(errno)}) : copy_into(place, from.fd);
    drop_part();
    return copied;
  }
  drop_part();
  return Error{"media download failed: the transfer kept breaking off"};
}

// A local file a provider named: only a regular file whose real path lies
// in the workspace root or its media folder.
Result<fs::path> local_source(AppState& state, std::string location) {
  for (std::string_view prefix : {"file://", "local-file://", "zarvo-asset://asset/"})
    if (text_ascii_lower(location).starts_with(prefix)) {
      location = location.substr(prefix.size());
      if (prefix == "zarvo-asset://asset/") location = "/" + percent_decode(location);
      else location = percent_decode(location);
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
  // Whether a regular file is there is judged on the file opened.
  if (!inside) return Error{"video artifact source is not readable: " + location};
  return real;
}

}  // namespace

fs::path media_download_temporary(const fs::path& target) {
  fs::path temporary = target;
  temporary += ".tmp";
  return temporary;
}

Status write_inline_media(AppState& state, const std::string& base64, const fs::path& target) {
  if (base64.size() / 4 * 3 > kMostInlineMediaBytes) return Error{"inline media exceeds 512 MiB limit"};
  ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_lenient(base64));
  ZARVO_TRY_ASSIGN(TargetPlace place, target_place(state, target));
  return write_whole(place, bytes);
}

void remove_media_download_temporary(AppState& state, const fs::path& target) {
  if (auto place = target_place(state, target); place.ok()) (void)place->folder.remove(place->temporary());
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
    return write_inline_media(state, trimmed.substr(comma + 1), target);
  }
  // The file is written beneath its folder held in the workspace: a link in
  // place of a folder on the way is refused before a byte arrives.
  ZARVO_TRY_ASSIGN(TargetPlace place, target_place(state, target));
  if (lower.starts_with("http://") || lower.starts_with("https://"))
    return download(state, trimmed, place, bearer_key, key_origin);
  ZARVO_TRY_ASSIGN(fs::path source, local_source(state, trimmed));
  // The file judged is the file copied: opened by its real path with no link
  // followed, so a name swapped for a link since leads nowhere else.
  ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, open_real_path(source));
  if (!opened) return Error{"video artifact source is not readable: " + trimmed};
  if (opened->size > kMostMediaDownloadBytes) return Error{kTooLarge, ErrorKind::InvalidInput};
  return copy_into(place, opened->file.fd);
}

}  // namespace zarvo
