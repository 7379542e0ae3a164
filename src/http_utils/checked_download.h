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

// Writes the body of a 2xx answer to `target` (replaced whole; a partial
// file is removed). A private or local address fails with an error of kind
// Refused; so does every address while no downloader is installed.
using CheckedDownloader = std::function<Status(const std::string& url, const std::filesystem::path& target,
                                               uint64_t max_bytes, std::chrono::milliseconds time_limit)>;
void install_checked_downloader(CheckedDownloader downloader);

Status checked_download(const std::string& url, const std::filesystem::path& target, uint64_t max_bytes,
                        std::chrono::milliseconds time_limit);

}  // namespace zarvo
