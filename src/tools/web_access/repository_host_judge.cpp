// Judging a repository's host as the web fetch judges one.
#include "tools/web_access/repository_host_judge.h"

#include <chrono>

#include "http_utils/web_url.h"
#include "tools/web_access/host_resolution.h"
#include "tools/web_access/web_address_rules.h"

namespace zarvo {

namespace {

constexpr std::chrono::seconds kResolveLimit{20};

}  // namespace

Result<std::vector<std::string>> public_repository_host_addresses(const std::string& text, bool allow_loopback) {
  auto url = WebUrl::parse(text);
  if (!url.ok()) return Error{url.error(), ErrorKind::Refused};
  ZARVO_TRY_STATUS(validate_public_web_url(*url, allow_loopback));
  std::string host = url->host();
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  auto judged = [&](const IpAddress& address) {
    return !is_private_or_local_ip(address) || (allow_loopback && is_loopback_ip(address));
  };
  // A literal address (an IPv6 one in its brackets too) is what git
  // connects to.
  if (auto literal = parse_ip_address(host)) {
    if (!judged(*literal)) return Error{std::string(kPrivateAddressRefusal), ErrorKind::Refused};
    return std::vector<std::string>{url->host()};
  }
  auto addresses =
      resolve_host_addresses(host, url->port().value_or(443), std::chrono::steady_clock::now() + kResolveLimit);
  if (!addresses.ok()) return Error{addresses.error(), ErrorKind::Refused};
  std::vector<std::string> out;
  for (const IpAddress& address : *addresses) {
    if (!judged(address)) return Error{std::string(kPrivateAddressRefusal), ErrorKind::Refused};
    out.push_back(address.v6 ? "[" + ip_address_text(address) + "]" : ip_address_text(address));
  }
  return out;
}

}  // namespace zarvo
