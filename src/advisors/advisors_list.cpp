// Advisor listing.
#include "advisors/advisors_list.h"

#include <algorithm>

#include "advisors/advisor_record.h"
#include "app_state/store_access.h"

namespace zarvo {

Status ensure_advisors_loaded(AppState& state) { return Error{"advisor folder loading is not available yet"}; }

Result<Json> list_advisors(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::vector<const AdvisorRecord*> ordered;
    for (const auto& advisor : store_list<AdvisorRecord>(store)) ordered.push_back(&advisor);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const AdvisorRecord* a, const AdvisorRecord* b) { return a->updated_at > b->updated_at; });
    Json out = Json::array();
    for (const auto* advisor : ordered) out.push_back(record_to_value(*advisor));
    return out;
  });
}

Result<Json> list_advisor_templates() { return Error{"advisor templates are not available yet"}; }

}  // namespace zarvo
