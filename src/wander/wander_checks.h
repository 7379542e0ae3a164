// Whether a normalised wander reply is concrete enough to keep: its issues
// and the one-line feedback made of them.
#pragma once

#include <string>

#include "json/json_write.h"

namespace zarvo {

Json wander_issue(const std::string& path, const std::string& code, const std::string& message);
// The issues of one candidate under `prefix` ("result" or "options[i]").
Json check_wander_candidate(const Json& candidate, const std::string& prefix);
// The issues of a whole reply; the option count comes first in multi choice.
Json collect_wander_issues(const Json& reply, bool multi_choice);
// "漫步结果需要继续收紧：" and the first three messages.
std::string wander_feedback(const Json& issues);

}  // namespace zarvo
