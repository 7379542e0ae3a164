// A skill repository's host judged by the web access's rules, for the
// skill installer's git (installed at start-up into
// skills/skill_repository_address.h): for the public reach the URL's checks,
// then every address of a name public; for the person's own network every
// address a server can answer on, and plain http only where every address
// is loopback, private or local.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "skills/skill_repository_address.h"

namespace zarvo {

// The addresses git may connect to for the URL `text` (its literal
// address as written, or every address its name resolves to, IPv6 in
// brackets), or the rule's refusal (`repository_refusal`, kind Refused).
// `allow_loopback` (the tests' switch) lets loopback through for the
// public reach.
Result<std::vector<std::string>> repository_host_addresses(const std::string& text, RepositoryReach reach,
                                                           bool allow_loopback);

}  // namespace zarvo
