// Which addresses the web fetch may reach: the URL checks made before any
// name is resolved, and the test of one IP address against the private,
// local and otherwise non-public ranges.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "http_utils/web_url.h"

namespace zarvo {

struct IpAddress {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};  // an IPv4 address uses the first four

  bool operator==(const IpAddress&) const = default;
  auto operator<=>(const IpAddress&) const = default;
};

// A dotted-quad IPv4 or a plain IPv6 address (no brackets), else none.
std::optional<IpAddress> parse_ip_address(std::string_view text);
std::string ip_address_text(const IpAddress& address);
// The address a URL's host writes literally: a dotted quad, or an IPv6
// address in its brackets ("[::1]", as `WebUrl::host` gives it) or bare;
// none for a name.
std::optional<IpAddress> literal_host_address(std::string_view host);

// True for loopback, private, link-local, shared, documentation,
// benchmarking, multicast and reserved ranges, and for IPv6 forms that
// carry such an IPv4 address inside them.
bool is_private_or_local_ip(const IpAddress& address);
// True for 127.0.0.0/8 and ::1.
bool is_loopback_ip(const IpAddress& address);

// Refuses a scheme other than http and https, a URL without host, the local
// host names and a literal address that is private or local.
// `allow_loopback` lets a literal loopback address through; only tests set it.
Status validate_public_web_url(const WebUrl& url, bool allow_loopback = false);

constexpr std::string_view kPrivateAddressRefusal = "private or local network urls are not available to agents";

}  // namespace zarvo
