// One HTTP GET of the web fetch, held to the addresses that passed the
// checks: libcurl is handed those addresses for the host and refuses to open
// a socket to any other, uses no proxy, speaks only http and https, and
// follows no redirect by itself.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "tools/web_access/web_fetch_options.h"
#include "tools/web_access/web_url.h"

namespace zarvo {

struct WebExchange {
  long status = 0;
  std::string content_type;  // "" when absent or not printable ASCII
  std::string body;          // at most kWebFetchMaxBodyBytes
  bool body_cut = false;
  std::optional<std::string> redirect_target;  // absolute, for a followable 3xx with a Location
};

// The response, or "failed to build web client: …", "failed to fetch url: …"
// (nothing usable arrived) or "failed to read response body: …".
Result<WebExchange> run_pinned_exchange(const WebUrl& url, const std::vector<IpAddress>& allowed,
                                        std::chrono::steady_clock::time_point deadline,
                                        const WebFetchOptions& options);

}  // namespace zarvo
