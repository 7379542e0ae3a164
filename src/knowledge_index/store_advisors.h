// The store's advisors as the indexer reads them: copies taken under the
// store lock ("状态锁已损坏" when it is broken).
#pragma once

#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/advisor_record.h"

namespace zarvo {

// In store order.
Result<std::vector<AdvisorRecord>> list_store_advisors(const AppState& state);

}  // namespace zarvo
