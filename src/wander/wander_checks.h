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
// The first three messages, one sentence each; empty when none has one.
std::string wander_reasons(const Json& issues);
// "漫步结果需要继续收紧：" and those sentences (or, without one, that the
// result is too vague).
std::string wander_feedback(const Json& issues);

}  // namespace zarvo
