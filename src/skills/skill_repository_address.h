// A skill repository's address judged before git fetches from it, by whose
// address it is: the model's and a local program's reach public https
// servers only; the address the person types in the window's 技能 may also
// be their own server on this machine or the local network (https, or http
// there). No user or password in it; a name resolved now and git then
// pinned to the addresses judged. Loopback for every caller only under the
// tests' switch. The web access installs the judge of a host at start-up;
// without one every address is refused. Every refusal says, in the
// person's words, why and what to do.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

// Whose address is judged: `Public` for the model, a local program and a
// marketplace entry; `OwnNetwork` for the address the person typed in the
// window, which may name a loopback or local-network server.
enum class RepositoryReach { Public, OwnNetwork };

struct JudgedRepositoryAddress {
  std::string host;  // as the URL writes it (an IPv6 address in brackets)
  uint16_t port = 443;
  // The addresses git may connect to (IPv6 in brackets); empty for a
  // literal address, which needs no pin.
  std::vector<std::string> pinned;
};

// Why an address was refused; the text says it with what to do.
enum class RepositoryRefusal {
  NotAnAddress,     // no URL, or no host in it
  Scheme,           // neither https nor (for the window's own network) http
  UserInfo,         // a user name or password written in it
  LocalForAgents,   // loopback, private or local, asked by the model or a program
  PlainHttpPublic,  // the window's http to a public address
  Unusable,         // an address no server answers on (unspecified, multicast, broadcast)
  Unresolved,       // the name gave no address
  NoCheck,          // no judge installed
  Moved,            // the server answered a redirect, which git does not follow
};

// The refusal's text for the address `url` (`detail`: the address met for
// `Unusable`, the address the server points to for `Moved`, "" when it
// named none).
std::string repository_refusal_text(RepositoryRefusal why, RepositoryReach reach, const std::string& url,
                                    const std::string& detail = "");
inline Error repository_refusal(RepositoryRefusal why, RepositoryReach reach, const std::string& url,
                                const std::string& detail = "") {
  return Error{repository_refusal_text(why, reach, url, detail), ErrorKind::Refused};
}

// The addresses git may connect to for an http or https URL's host (its
// literal address, or every address the name resolves to), or a refusal of
// kind Refused (`repository_refusal`). `allow_loopback` (the tests' switch)
// lets loopback through for the public reach.
using RepositoryHostJudge =
    std::function<Result<std::vector<std::string>>(const std::string& url, RepositoryReach reach, bool allow_loopback)>;
void install_repository_host_judge(RepositoryHostJudge judge);

// The tests' switch: loopback addresses (and plain http to them) pass for
// every caller. Set only by test code, and by a test build's program for
// its tests.
void allow_loopback_repositories_for_tests(bool allow);
bool loopback_repositories_allowed();

// The address judged for `reach`, or a refusal of kind Refused.
Result<JudgedRepositoryAddress> judge_repository_address(const std::string& url,
                                                         RepositoryReach reach = RepositoryReach::Public);

// The git options of a judged address: no redirect followed (git cannot
// tell a redirect to another host from one to the same, and another host
// was never judged), and a name pinned to its addresses (none for a literal
// address).
std::vector<std::string> repository_pin_options(const JudgedRepositoryAddress& address);

}  // namespace zarvo
