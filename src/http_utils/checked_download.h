// The checked download that code below the web access uses: a public web
// address fetched into a local file with the web fetch's address checks,
// pinned connections and redirect rules. The web access installs it at
// start-up; without one every web address is refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/result.h"

namespace zarvo {

// One download. Plain: the body of a 2xx answer is written to `target`
// (replaced whole; a partial file is removed). Resumed: the bytes already in
// `target` are kept and the rest asked for by Range (a 206 that continues the
// file is appended, any other 2xx answer replaces it); a transfer that breaks
// off keeps what came for the next try, a body over `max_bytes` is removed.
struct CheckedDownloadRequest {
  std::string url;
  std::filesystem::path target;
  uint64_t max_bytes = 0;
  std::chrono::milliseconds time_limit{0};
  bool resume = false;
};

// True once the whole body is in the file; false only for a resumed
// download that broke off. A private or local address fails with an error of
// kind Refused; so does every address while no downloader is installed.
using CheckedDownloader = std::function<Result<bool>(const CheckedDownloadRequest& request)>;
void install_checked_downloader(CheckedDownloader downloader);

Status checked_download(const std::string& url, const std::filesystem::path& target, uint64_t max_bytes,
                        std::chrono::milliseconds time_limit);
// The resumed form: true when the file is whole, false when the transfer
// broke off and another call may fetch the rest.
Result<bool> checked_download_resumed(const std::string& url, const std::filesystem::path& partial, uint64_t max_bytes,
                                      std::chrono::milliseconds time_limit);

}  // namespace zarvo
