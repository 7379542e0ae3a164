// The address rules of the web fetch. Every IPv6 form that lets a packet
// reach an IPv4 host (mapped, NAT64, 6to4) is judged by the IPv4 address it
// carries.
#include "tools/web_access/web_address_rules.h"

#include <arpa/inet.h>

#include <cstring>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

struct V4Range {
  uint32_t base;
  int prefix;
};

constexpr uint32_t v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}

constexpr V4Range kRefusedV4[] = {
    {v4(0, 0, 0, 0), 8},        // "this" network
    {v4(10, 0, 0, 0), 8},       // private
    {v4(100, 64, 0, 0), 10},    // carrier-grade NAT, shared
    {v4(127, 0, 0, 0), 8},      // loopback
    {v4(169, 254, 0, 0), 16},   // link-local, cloud metadata
    {v4(172, 16, 0, 0), 12},    // private
    {v4(192, 0, 0, 0), 24},     // protocol assignments
    {v4(192, 0, 2, 0), 24},     // documentation
    {v4(192, 168, 0, 0), 16},   // private
    {v4(198, 18, 0, 0), 15},    // benchmarking
    {v4(198, 51, 100, 0), 24},  // documentation
    {v4(203, 0, 113, 0), 24},   // documentation
    {v4(224, 0, 0, 0), 4},      // multicast
    {v4(240, 0, 0, 0), 4},      // reserved, broadcast included
};

bool v4_refused(uint32_t address) {
  for (const auto& range : kRefusedV4) {
    const uint32_t mask = range.prefix == 0 ? 0 : ~uint32_t{0} << (32 - range.prefix);
    if ((address & mask) == (range.base & mask)) return true;
  }
  return false;
}

uint32_t v4_at(const std::array<uint8_t, 16>& bytes, size_t offset) {
  return v4(bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]);
}

bool prefix_equals(const std::array<uint8_t, 16>& bytes, std::initializer_list<uint8_t> prefix) {
  size_t i = 0;
  for (uint8_t b : prefix)
    if (bytes[i++] != b) return false;
  return true;
}

bool all_zero(const std::array<uint8_t, 16>& bytes, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

bool v6_refused(const std::array<uint8_t, 16>& b) {
  if (all_zero(b, 0, 15) && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
  if ((b[0] & 0xFE) == 0xFC) return true;                             // fc00::/7 unique local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;             // fe80::/10 link-local
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;             // fec0::/10 site-local
  if (b[0] == 0xFF) return true;                                      // ff00::/8 multicast
  if (prefix_equals(b, {0x20, 0x01, 0x0D, 0xB8})) return true;        // 2001:db8::/32 documentation
  // ::ffff:0:0/96 (mapped), 64:ff9b::/96 (NAT64) and 2002::/16 (6to4).
  if (all_zero(b, 0, 10) && b[10] == 0xFF && b[11] == 0xFF) return v4_refused(v4_at(b, 12));
  if (prefix_equals(b, {0x00, 0x64, 0xFF, 0x9B}) && all_zero(b, 4, 12)) return v4_refused(v4_at(b, 12));
  if (prefix_equals(b, {0x20, 0x02})) return v4_refused(v4_at(b, 2));
  return false;
}

}  // namespace

std::optional<IpAddress> parse_ip_address(std::string_view text) {
  const std::string owned(text);
  IpAddress out;
  if (::inet_pton(AF_INET, owned.c_str(), out.bytes.data()) == 1) return out;
  if (::inet_pton(AF_INET6, owned.c_str(), out.bytes.data()) == 1) {
    out.v6 = true;
    return out;
  }
  return std::nullopt;
}

std::optional<IpAddress> literal_host_address(std::string_view host) {
  const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  auto address = parse_ip_address(bracketed ? host.substr(1, host.size() - 2) : host);
  if (bracketed && address && !address->v6) return std::nullopt;
  return address;
}

std::string ip_address_text(const IpAddress& address) {
  char buffer[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), buffer, sizeof buffer);
  return buffer;
}

bool is_private_or_local_ip(const IpAddress& address) {
  return address.v6 ? v6_refused(address.bytes) : v4_refused(v4_at(address.bytes, 0));
}

bool is_loopback_ip(const IpAddress& address) {
  if (!address.v6) return address.bytes[0] == 127;
  return all_zero(address.bytes, 0, 15) && address.bytes[15] == 1;
}

Status validate_public_web_url(const WebUrl& url, bool allow_loopback) {
  const std::string scheme = url.scheme();
  if (scheme != "http" && scheme != "https") return make_error("unsupported url scheme: " + scheme, ErrorKind::Refused);
  std::string host = url.host();
  if (host.empty()) return make_error("url host is required", ErrorKind::Refused);
  const size_t first = host.find_first_not_of('.');
  host = first == std::string::npos ? std::string() : host.substr(first, host.find_last_not_of('.') - first + 1);
  host = text_ascii_lower(host);
  if (host == "localhost" || host == "localhost.localdomain" || ends_with(host, ".localhost") ||
      ends_with(host, ".local"))
    return make_error("local network urls are not available to agents", ErrorKind::Refused);
  if (auto address = literal_host_address(host)) {
    if (is_private_or_local_ip(*address) && !(allow_loopback && is_loopback_ip(*address)))
      return make_error(std::string(kPrivateAddressRefusal), ErrorKind::Refused);
  }
  return ok_status();
}

}  // namespace zarvo
