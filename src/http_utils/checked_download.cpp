// The installed checked download.
#include "http_utils/checked_download.h"

#include <mutex>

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

}  // namespace zarvo
