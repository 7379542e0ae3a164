// What positions kept beside one of the store's lists hold for: the list's
// generation, length and buffer when they were counted or last followed
// (generation 0: none). A list replaced or grown behind its accessors is
// seen by its length and buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarvo {

struct ListPositionsMark {
  uint64_t valid_at = 0;
  size_t counted = 0;
  const void* buffer = nullptr;

  template <class T>
  bool holds(uint64_t generation, const std::vector<T>& list) const {
    return valid_at != 0 && valid_at == generation && counted == list.size() && buffer == list.data();
  }
  template <class T>
  void mark(uint64_t generation, const std::vector<T>& list) {
    valid_at = generation;
    counted = list.size();
    buffer = list.data();
  }
};

}  // namespace zarvo
