// The member skill fields of advisor records as the package operations read
// and record them, and the two flags that gate distillation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/advisor_record.h"

namespace zarvo {

// A copy of the advisor; "成员不存在" when none has the id.
Result<AdvisorRecord> find_advisor_record(const AppState& state, const std::string& id);
Result<std::optional<std::string>> candidate_path_of_advisor(const AppState& state, const std::string& id);
Status clear_member_skill_candidate(AppState& state, const std::string& id);
Status record_member_skill_publish(AppState& state, const std::string& id, const std::string& skill_ref,
                                   const std::string& version, const std::string& at);
// As a publish, but a waiting candidate stays.
Status apply_member_skill_rollback(AppState& state, const std::string& id, const std::string& skill_ref,
                                   const std::string& version, const std::string& at);

struct MemberSkillCompileRecord {
  bool published = false;
  std::string skill_ref;
  std::string version;
  std::string at;
  std::filesystem::path package_dir;
  std::string source_event;
  std::string language;
  std::string language_source;
  double confidence = 0;
};
Status record_member_skill_compile(AppState& state, const std::string& id, const MemberSkillCompileRecord& outcome);
Status record_member_skill_failure(AppState& state, const std::string& id, const std::string& error);

// "memberSkillDistillation" (default on) and "memberSkillAutoRefresh" (default off).
Result<bool> distillation_flag_enabled(const AppState& state);
Result<bool> auto_refresh_flag_enabled(const AppState& state);

}  // namespace zarvo
