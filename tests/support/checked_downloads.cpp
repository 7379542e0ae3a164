// The tests' checked download.
#include "support/checked_downloads.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "http_utils/checked_download.h"
#include "tools/web_access/web_address_rules.h"
#include "tools/web_access/web_download.h"

namespace zarvo::testing {

WebFetchOptions guarded_fetch_options(bool allow_loopback) {
  WebFetchOptions options;
  options.allow_loopback = allow_loopback;
  options.on_connect = [](const IpAddress& address) {
    EXPECT_TRUE(is_loopback_ip(address)) << "connect to " << ip_address_text(address);
  };
  return options;
}

ScopedCheckedDownloads::ScopedCheckedDownloads(bool allow_loopback) {
  install_checked_downloader([allow_loopback](CheckedDownloadRequest request) {
    request.time_limit = std::min<std::chrono::milliseconds>(request.time_limit, std::chrono::seconds(10));
    return download_web_request(request, guarded_fetch_options(allow_loopback));
  });
}

ScopedCheckedDownloads::~ScopedCheckedDownloads() { install_checked_downloader(nullptr); }

}  // namespace zarvo::testing
