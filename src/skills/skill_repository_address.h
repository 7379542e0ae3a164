// A skill repository's address judged by the web rules before git fetches
// from it: https only, no user or password in it, a host whose every
// address is public (a literal address, or a name resolved now and git then
// pinned to the addresses judged); loopback only under the tests' switch.
// The web access installs the judge of a host at start-up; without one
// every address is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

struct JudgedRepositoryAddress {
  std::string host;  // as the URL writes it (an IPv6 address in brackets)
  uint16_t port = 443;
  // The addresses git may connect to (IPv6 in brackets); empty for a
  // literal address, which needs no pin.
  std::vector<std::string> pinned;
};

// The public addresses of an http or https URL's host (its literal address,
// or every address the name resolves to), or a refusal of kind Refused:
// the web access's rules. `allow_loopback` lets loopback through.
using RepositoryHostJudge =
    std::function<Result<std::vector<std::string>>(const std::string& url, bool allow_loopback)>;
void install_repository_host_judge(RepositoryHostJudge judge);

// The tests' switch: loopback addresses (and plain http to them) pass. Set
// only by test code, and by a test build's program for its tests.
void allow_loopback_repositories_for_tests(bool allow);
bool loopback_repositories_allowed();

// The address judged, or a refusal of kind Refused whose text is the rule
// it broke (empty for an address that is no https one).
Result<JudgedRepositoryAddress> judge_repository_address(const std::string& url);

// The git options that pin a judged name to its addresses (none for a
// literal address).
std::vector<std::string> repository_pin_options(const JudgedRepositoryAddress& address);

}  // namespace zarvo
