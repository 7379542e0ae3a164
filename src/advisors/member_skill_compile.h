// Distilling an advisor into its member skill: language, evidence, the
// rendered package, published at once or left as a candidate for review.
#pragma once

#include <string>

#include "advisors/member_skill_versions.h"
#include "app_state/app_state.h"
#include "core/result.h"
#include "records/advisor_record.h"

namespace zarvo {

struct MemberLanguageChoice {
  std::string language;
  std::string source;  // "user-specified", "auto-detected" or "fallback"
  double confidence = 0;
};

// The stated language, else "中文" or "English" by the ratio of CJK
// characters to ASCII letters in `sample`.
MemberLanguageChoice choose_member_language(const AdvisorRecord& advisor, const std::string& sample);

Result<MemberSkillResult> compile_member_skill(AppState& state, const std::string& advisor_id,
                                               const std::string& source_event);

// The distillation an advisor change starts: the summary of the result, or
// {"status": "failed", "error"} / the skipped object; never fails.
Json run_member_distillation(AppState& state, const std::string& advisor_id, const std::string& source_event);
Json member_distillation_success_reply(const MemberSkillResult& result);
// Records the failure on the advisor and answers {"success": false, "error"}.
Json member_distillation_failure_reply(AppState& state, const std::string& advisor_id, const std::string& error);

}  // namespace zarvo
