// The line builders shared by the creator profile and the writing-style
// skill: lines from the model's distillation (each key looked up, a wrong
// type read as missing) and the statistics lines used without one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

// "- 核心信念：…" and the other three labels; empty text when none.
std::string distilled_cognitive_lines(const Json& distillation);
// Series opportunities, if-then rules, posting rhythm; else the fallback line.
std::string distilled_strategy_lines(const Json& distillation);
// "- rule（证据：evidence）" per guardrail; else the fallback line.
std::string distilled_guardrail_lines(const Json& distillation);
// Opinion candidates and value words of the statistics.
std::string stats_cognitive_lines(const ProfileLearningStats& stats);

// The title formulas and opening templates of "contentLayer". The profile
// writes each heading whenever its member is an array and shows usage rates;
// the skill writes a heading only over a non-empty array and shows none.
enum class FormulaStyle { profile, skill };
std::string distilled_formula_lines(const Json& content_layer, FormulaStyle style);

// The "contentLayer" body structure, call-to-action style and tag strategy
// that are non-blank texts, each after its label and `prefix`.
std::vector<std::string> distilled_body_lines(const Json& distillation, std::string_view prefix);

// The top post lines of the first `limit` top posts.
std::string top_post_lines(const ProfileLearningStats& stats, size_t limit);

// The member at distillation/outer/inner, or null.
const Json* distillation_member(const Json& distillation, std::string_view outer, std::string_view inner);

}  // namespace zarvo
