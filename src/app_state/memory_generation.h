// The generation of the store's memory lists: a number drawn from one
// process-wide counter whenever the memories or their history may change
// (every changeable access to either list) and whenever a store is made,
// copied or replaced. Two moments of any store with the same generation hold
// the same memories, so what is worked out from them (a copy, its
// fingerprint) can be kept against the number, and a later change always
// carries a larger one. Never stored, and never makes two stores differ.
#pragma once

#include <cstdint>

namespace zarvo {

struct AppStore;

class MemoryListGeneration {
 public:
  MemoryListGeneration();
  MemoryListGeneration(const MemoryListGeneration&);
  MemoryListGeneration(MemoryListGeneration&&) noexcept;
  MemoryListGeneration& operator=(const MemoryListGeneration&);
  MemoryListGeneration& operator=(MemoryListGeneration&&) noexcept;

  bool operator==(const MemoryListGeneration&) const { return true; }

  uint64_t value() const { return value_; }
  void advance();

 private:
  uint64_t value_;
};

// The store's memory generation; the caller holds the store.
uint64_t memory_lists_generation(const AppStore& store);

}  // namespace zarvo
