// The store's copy, compiled once here (it reaches the copy of every record
// kind of the store).
#include "app_state/app_store.h"

namespace zarvo {

AppStore::AppStore(const AppStore&) = default;

// A copy then a move: a member-wise copy assignment would compile every
// record list's assignment besides its copy.
AppStore& AppStore::operator=(const AppStore& other) {
  if (this != &other) *this = AppStore(other);
  return *this;
}

}  // namespace zarvo
