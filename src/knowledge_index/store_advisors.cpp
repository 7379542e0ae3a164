// Copies of the store's advisors.
#include "knowledge_index/store_advisors.h"

#include "app_state/store_access.h"
#include "app_state/store_lists.h"

namespace zarvo {

Result<std::vector<AdvisorRecord>> list_store_advisors(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<AdvisorRecord>(store); });
}

}  // namespace zarvo
