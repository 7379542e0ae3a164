// The generation of the store's torvane job definitions: a number drawn from
// one process-wide counter at every changeable access to the definitions
// (`store_list` on a changeable store and the accounted changes of
// app_state/store_lists.h) and whenever a store is made, copied or
// replaced. Two moments of any store
// with the same number hold the same definitions, so what is worked out from
// them (the task center's kept views) can be kept against it. Never stored.
#pragma once

#include <cstdint>

namespace zarvo {

struct AppStore;

// The caller holds the store.
uint64_t job_definition_generation(const AppStore& store);

}  // namespace zarvo
