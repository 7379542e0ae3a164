// How one web fetch is bounded, and the test switch. Production code uses
// the defaults; nothing from a payload, a setting or the environment sets
// any field.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "tools/web_access/web_address_rules.h"

namespace zarvo {

struct WebFetchOptions {
  // One limit for the whole chain: name resolution, every redirect, the body.
  std::chrono::milliseconds deadline{20000};

  // Test switch, set only by test code: loopback addresses pass the checks
  // (every other refused range stays refused), `resolve` replaces the system
  // resolver, and `on_connect` sees every address a socket is about to be
  // opened to, before the pinned-address check.
  bool allow_loopback = false;
  std::function<Result<std::vector<IpAddress>>(const std::string& host, uint16_t port)> resolve;
  std::function<void(const IpAddress&)> on_connect;
};

// The most body bytes kept; one more is read to tell that the body was cut.
constexpr size_t kWebFetchMaxBodyBytes = 2 * 1024 * 1024;
// The most URLs one redirect chain requests, the first included.
constexpr int kWebFetchMaxRequests = 5;

}  // namespace zarvo
