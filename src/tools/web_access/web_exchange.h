// One HTTP GET of the web fetch, held to the addresses that passed the
// checks: libcurl is handed those addresses for the host and refuses to open
// a socket to any other, uses no proxy, speaks only http and https, and
// follows no redirect by itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "http_utils/web_url.h"
#include "tools/web_access/web_fetch_options.h"

namespace zarvo {

struct WebExchange {
  long status = 0;
  std::string content_type;  // "" when absent or not printable ASCII
  std::string body;          // at most kWebFetchMaxBodyBytes
  bool body_cut = false;
  std::optional<std::string> redirect_target;  // absolute, for a followable 3xx with a Location
};

// Where a body goes instead of memory: the open file, written from its
// start, at most `max_bytes` (past them the transfer stops and `over_limit`
// tells so).
//
// A resumed body (`resume`, the file opened for appending, `written` the
// bytes already in it) asks for the rest by Range, as stored (no encoding):
// a 206 whose range starts where the file ends is appended, any other 2xx
// answer replaces the file (a 206 from elsewhere empties it and stops), and
// a body outside 2xx is not written. `cut_short` tells that a 2xx body broke
// off (what came is in the file) or was stopped so: a next try may go on.
struct WebBodyFile {
  std::FILE* file = nullptr;
  uint64_t max_bytes = 0;
  uint64_t written = 0;
  bool over_limit = false;
  bool write_failed = false;
  bool resume = false;
  bool cut_short = false;
};

// The response, or "failed to build web client: …", "failed to fetch url: …"
// (nothing usable arrived) or "failed to read response body: …".
Result<WebExchange> run_pinned_exchange(const WebUrl& url, const std::vector<IpAddress>& allowed,
                                        std::chrono::steady_clock::time_point deadline, const WebFetchOptions& options,
                                        WebBodyFile* body_file = nullptr);

}  // namespace zarvo
