// Judging a repository's host as the web fetch judges one.
#include "tools/web_access/repository_host_judge.h"

#include <chrono>

#include "http_utils/web_url.h"
#include "tools/web_access/host_resolution.h"
#include "tools/web_access/web_address_rules.h"

namespace zarvo {

namespace {

constexpr std::chrono::seconds kResolveLimit{20};

// No server answers on the unspecified address, a multicast group or the
// broadcast address; a connection there reaches whatever listens on every
// interface, or nothing.
bool is_unusable_ip(const IpAddress& address) {
  const auto& b = address.bytes;
  if (!address.v6) return b[0] == 0 || b[0] >= 224;
  bool zero = true;
  for (size_t i = 0; i < 16; ++i) zero = zero && b[i] == 0;
  return zero || b[0] == 0xFF;
}

std::string address_text(const IpAddress& address) {
  return address.v6 ? "[" + ip_address_text(address) + "]" : ip_address_text(address);
}

}  // namespace

Result<std::vector<std::string>> repository_host_addresses(const std::string& text, RepositoryReach reach,
                                                           bool allow_loopback) {
  auto url = WebUrl::parse(text);
  if (!url.ok()) return repository_refusal(RepositoryRefusal::NotAnAddress, reach, text);
  const bool own = reach == RepositoryReach::OwnNetwork;
  // The local host names stand for this machine and its network: the
  // person's own only.
  if (!own && !validate_public_web_url(*url, allow_loopback).ok())
    return repository_refusal(RepositoryRefusal::LocalForAgents, reach, text);
  const bool plain_http = url->scheme() == "http";
  std::string host = url->host();
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  auto judged = [&](const IpAddress& address) -> Status {
    if (is_unusable_ip(address))
      return repository_refusal(RepositoryRefusal::Unusable, reach, text, ip_address_text(address));
    const bool local = is_private_or_local_ip(address);
    if (own) {
      if (plain_http && !local) return repository_refusal(RepositoryRefusal::PlainHttpPublic, reach, text);
      return ok_status();
    }
    if (local && !(allow_loopback && is_loopback_ip(address)))
      return repository_refusal(RepositoryRefusal::LocalForAgents, reach, text);
    return ok_status();
  };
  // A literal address (an IPv6 one in its brackets too) is what git
  // connects to.
  if (auto literal = parse_ip_address(host)) {
    ZARVO_TRY_STATUS(judged(*literal));
    return std::vector<std::string>{url->host()};
  }
  auto addresses = resolve_host_addresses(host, url->port().value_or(plain_http ? 80 : 443),
                                          std::chrono::steady_clock::now() + kResolveLimit);
  if (!addresses.ok()) return repository_refusal(RepositoryRefusal::Unresolved, reach, text);
  std::vector<std::string> out;
  for (const IpAddress& address : *addresses) {
    ZARVO_TRY_STATUS(judged(address));
    out.push_back(address_text(address));
  }
  return out;
}

}  // namespace zarvo
