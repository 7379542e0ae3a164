// The store's collaboration index.
#include "app_state/collab_index.h"

#include "app_state/app_store.h"

namespace zarvo {

CollabIndex& collab_index(const AppStore& store) { return store.collab_index.value; }

}  // namespace zarvo
