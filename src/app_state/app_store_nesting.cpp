// How deeply the store's free JSON members nest, compiled once here (the walk
// reaches every record kind of the store).
#include "app_state/app_store.h"
#include "records/record_nesting.h"

namespace zarvo {

size_t app_store_json_nesting(const AppStore& store) { return deepest_json_member(store); }

}  // namespace zarvo
