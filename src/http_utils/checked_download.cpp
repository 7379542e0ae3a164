// The installed checked download.
#include "http_utils/checked_download.h"

#include "core/installed_hook.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

InstalledHook<CheckedDownloader>& installed_downloader() {
  // Never destroyed: a download finishing at exit may still ask for it.
  static auto* hook = new InstalledHook<CheckedDownloader>();
  return *hook;
}

}  // namespace

void install_checked_downloader(CheckedDownloader downloader) { installed_downloader().install(std::move(downloader)); }

Status checked_download(const std::string& url, const fs::path& target, uint64_t max_bytes,
                        std::chrono::milliseconds time_limit) {
  CheckedDownloader downloader = installed_downloader().current();
  if (!downloader) return Error{"remote download not available", ErrorKind::Refused};
  return downloader(url, target, max_bytes, time_limit);
}

}  // namespace zarvo
