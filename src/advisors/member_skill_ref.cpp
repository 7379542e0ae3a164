// Reading an advisor's member skill reference.
#include "advisors/member_skill_ref.h"

#include "advisors/member_skills.h"
#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "records/advisor_record.h"

namespace zarvo {

std::optional<std::string> advisor_member_skill_ref(const AppStore& store, const std::string& advisor_id) {
  if (!member_feature_enabled(store_settings(store), "memberRuntimeOverlay", true)) return std::nullopt;
  for (const AdvisorRecord& advisor : store_list<AdvisorRecord>(store)) {
    if (advisor.id != advisor_id) continue;
    if (!advisor.member_skill_ref) return std::nullopt;
    std::string ref = trim_text(*advisor.member_skill_ref);
    if (ref.empty()) return std::nullopt;
    return ref;
  }
  return std::nullopt;
}

}  // namespace zarvo
