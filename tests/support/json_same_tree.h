// Whether two JSON trees are the same down to the type of every value
// (nlohmann's == calls 1 and 1u equal): for tests of readers that must give
// exactly another reader's tree.
#pragma once

#include "json/json_write.h"

namespace zarvo::testing {

inline bool same_tree(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !same_tree(ia.value(), ib.value())) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!same_tree(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace zarvo::testing
