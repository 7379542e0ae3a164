// The layer summary a learning run leaves in the account's "profile.json":
// positioning, audience, content pillars, tone tags, forbidden topics and
// the update time, from the distillation when there is one, else from the
// run's statistics. Every other key of the file is kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

// A "profile.json" that exists but cannot be read or parsed is left as it is
// (an error text says so); a missing one is created with the six keys.
Status update_account_profile_json(const HeldFolder& account_folder, const ProfileLearningStats& stats,
                                   const std::optional<Json>& distillation, const std::string& generated_at);

// The six keys ("positioning", "audience", "contentPillars", "toneTags",
// "forbiddenTopics", "profileUpdatedAt").
Json profile_layer_summary(const ProfileLearningStats& stats, const std::optional<Json>& distillation,
                           const std::string& generated_at);

// The string "rule" of each element that is an object holding one.
std::vector<std::string> guardrail_rule_texts(const Json& guardrails);

}  // namespace zarvo
