// A lookup structure kept beside some of the store's lists and never stored:
// it never makes two stores differ, and a copy or a moved-from store starts
// with an empty one, which its owner counts again from the lists when next
// used.
#pragma once

#include <utility>

namespace zarvo {

template <class Index>
struct UnsavedIndex {
  Index value;

  UnsavedIndex() = default;
  UnsavedIndex(const UnsavedIndex&) {}
  UnsavedIndex(UnsavedIndex&& other) noexcept { other.value = Index{}; }
  UnsavedIndex& operator=(const UnsavedIndex&) {
    value = Index{};
    return *this;
  }
  UnsavedIndex& operator=(UnsavedIndex&& other) noexcept {
    value = Index{};
    other.value = Index{};
    return *this;
  }
  bool operator==(const UnsavedIndex&) const { return true; }
};

}  // namespace zarvo
