// A skill repository's host judged by the web access's rules, for the
// skill installer's git (installed at start-up into
// skills/skill_repository_address.h): the URL's checks, then every address
// of a name public.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

// The addresses git may connect to for the URL `text` (its literal
// address as written, or every address its name resolves to, IPv6 in
// brackets), or the rule's refusal (kind Refused). `allow_loopback` (the
// tests' switch) lets loopback through.
Result<std::vector<std::string>> public_repository_host_addresses(const std::string& text, bool allow_loopback);

}  // namespace zarvo
