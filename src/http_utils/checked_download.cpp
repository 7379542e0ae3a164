// The installed checked download.
#include "http_utils/checked_download.h"

#include <mutex>
#include <system_error>

#include "core/paths.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::mutex& downloader_mutex() {
  static std::mutex m;
  return m;
}
CheckedDownloader& downloader_value() {
  static CheckedDownloader downloader;
  return downloader;
}

}  // namespace

void install_checked_downloader(CheckedDownloader downloader) {
  std::lock_guard lock(downloader_mutex());
  downloader_value() = std::move(downloader);
}

Status checked_download(const std::string& url, const fs::path& target, uint64_t max_bytes,
                        std::chrono::milliseconds time_limit) {
  CheckedDownloader downloader;
  {
    std::lock_guard lock(downloader_mutex());
    downloader = downloader_value();
  }
  if (!downloader) return Error{"remote download not available", ErrorKind::Refused};
  return downloader(url, target, max_bytes, time_limit);
}

Status checked_download_replacing(const std::string& url, const fs::path& target, uint64_t max_bytes,
                                  std::chrono::milliseconds time_limit) {
  fs::path temp = target.parent_path() / ("." + target.filename().string() + "." + make_id("part") + ".tmp");
  Status fetched = checked_download(url, temp, max_bytes, time_limit);
  std::error_code ec;
  if (fetched.ok()) {
    fs::rename(temp, target, ec);
    if (!ec) return {};
    fetched = Error{io_error_text(ec)};
  }
  fs::remove(temp, ec);
  return fetched;
}

}  // namespace zarvo
