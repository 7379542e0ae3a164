// An advisor's member skill versions and candidate: the overview, the check
// of one target, publishing, rolling back, discarding and the evaluation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// The answer of a publish, a rollback and a compilation.
struct MemberSkillResult {
  std::string skill_name;
  std::string status = "ready";
  std::string version;
  std::filesystem::path package_path;
  std::string language;
  bool refreshed_catalog = false;
  bool candidate = false;
};

// The seven keys of a result.
Json member_skill_result_to_value(const MemberSkillResult& result);

// "member-skill-v1-<ms>".
std::string member_skill_version_label(int64_t millis);

// A version label from outside names one folder: not blank, not "." or "..",
// no slash, backslash or NUL.
bool is_safe_version_label(const std::string& label);

// {"version", "updatedAt", "path", "skillPreview"} of one package folder.
Json describe_member_skill_version(const std::filesystem::path& folder, const std::optional<std::string>& label,
                                   const std::optional<std::string>& at);

Result<Json> list_member_skill_versions(AppState& state, const std::string& advisor_id);
Result<Json> check_member_skill_target(AppState& state, const std::string& advisor_id,
                                       const std::optional<std::string>& label, bool candidate);
Result<MemberSkillResult> publish_member_skill_candidate(AppState& state, const std::string& advisor_id,
                                                         const std::optional<std::string>& label);
Result<MemberSkillResult> rollback_member_skill_version(AppState& state, const std::string& advisor_id,
                                                        const std::optional<std::string>& label);
Status discard_member_skill_candidate(AppState& state, const std::string& advisor_id);
// The score of the live package out of 100 (pass at 80) with its validation.
Result<Json> inspect_member_skill(AppState& state, const std::string& advisor_id);

// Reloads the skill catalog with the package the app just wrote.
Result<bool> reload_catalog_after_member_skill(AppState& state, const std::string& skill_name);

}  // namespace zarvo
