// "CreatorProfile.md" in the account folder: an automatic part between two
// marker comments, rebuilt by every run from the distillation or the
// statistics, and the user's own part from "## 人工修订" on, carried over.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

Status write_creator_profile_md(const HeldFolder& account_folder, const Json& profile,
                                const ProfileLearningStats& stats, const std::string& generated_at,
                                const std::optional<Json>& distillation);

// The document's text, given the earlier file's text (none when absent or
// not UTF-8).
std::string creator_profile_md(const Json& profile, const ProfileLearningStats& stats, const std::string& generated_at,
                               const std::optional<Json>& distillation, const std::optional<std::string>& earlier);

// The user's part of an earlier document, or the empty "## 人工修订" part.
std::string creator_profile_manual_part(const std::optional<std::string>& earlier);

}  // namespace zarvo
