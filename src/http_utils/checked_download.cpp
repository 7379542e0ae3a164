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

Result<bool> run_checked_download(const CheckedDownloadRequest& request) {
  CheckedDownloader downloader = installed_downloader().current();
  if (!downloader) return Error{"remote download not available", ErrorKind::Refused};
  return downloader(request);
}

}  // namespace

void install_checked_downloader(CheckedDownloader downloader) { installed_downloader().install(std::move(downloader)); }

Status checked_download(const std::string& url, const fs::path& target, uint64_t max_bytes,
                        std::chrono::milliseconds time_limit) {
  ZARVO_TRY_ASSIGN(bool whole, run_checked_download({url, target, max_bytes, time_limit, false}));
  if (!whole) return Error{"failed to read response body: the transfer broke off"};
  return {};
}

Result<bool> checked_download_resumed(const std::string& url, const fs::path& partial, uint64_t max_bytes,
                                      std::chrono::milliseconds time_limit) {
  return run_checked_download({url, partial, max_bytes, time_limit, true});
}

}  // namespace zarvo
