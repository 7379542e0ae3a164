// The checked download installed for a test, as start-up installs it for the
// program: with the tests' switch loopback addresses pass; in both forms a
// connect to any address but loopback fails the test.
#pragma once

#include "tools/web_access/web_fetch_options.h"

namespace zarvo::testing {

// The web fetch options of a test: loopback passes when `allow_loopback`,
// every connect is checked to be loopback.
WebFetchOptions guarded_fetch_options(bool allow_loopback);

// Installs the checked download for the test's lifetime (ten seconds at most
// per download) and removes it after.
class ScopedCheckedDownloads {
 public:
  explicit ScopedCheckedDownloads(bool allow_loopback);
  ~ScopedCheckedDownloads();
  ScopedCheckedDownloads(const ScopedCheckedDownloads&) = delete;
  ScopedCheckedDownloads& operator=(const ScopedCheckedDownloads&) = delete;
};

}  // namespace zarvo::testing
