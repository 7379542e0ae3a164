// Ranking the members of a session for a piece of work: a transparent
// additive score from the task's role, type and wording against each member's
// record and agent card, less its load; each contribution leaves a reason.
// Reads the store only.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

Result<Json> collab_match_members(const AppStore& store, const Json& request);
// Lower-case words of at least two characters, split at white space and the
// separator punctuation, without duplicates, in order of first appearance.
std::vector<std::string> collect_match_terms(const std::vector<std::string>& texts);
// How many terms an entry of the JSON array contains (trimmed, lower-cased).
size_t count_matching_terms(const std::vector<std::string>& terms, const Json* field);

}  // namespace zarvo
