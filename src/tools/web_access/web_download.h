// Downloading one file from a public web address into a local file: the
// same address checks, pinned connections and hand-followed redirects as the
// web fetch, with the body written to the file instead of kept in memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"
#include "http_utils/checked_download.h"
#include "tools/web_access/web_fetch_options.h"

namespace zarvo {

// Writes the body of a 2xx answer to `target` (replaced whole; a link there
// is refused, never written through). Refuses a private or local address
// (at the start and at every redirect), a body longer than `max_bytes` and
// a chain longer than `time_limit`; a partial file is removed. `options`
// carries only the tests' switch.
Status download_web_file(const std::string& url, const std::filesystem::path& target, uint64_t max_bytes,
                         std::chrono::milliseconds time_limit, const WebFetchOptions& options = {});

// The checked download's request, plain (as `download_web_file`) or resumed
// (checked_download.h): true once the file is whole, false when a resumed
// transfer broke off with what came kept.
Result<bool> download_web_request(const CheckedDownloadRequest& request, const WebFetchOptions& options = {});

}  // namespace zarvo
