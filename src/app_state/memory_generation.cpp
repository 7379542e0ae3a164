// Memory generations come from one counter, so no two moments of two stores
// share a number unless one is a copy of the other.
#include "app_state/memory_generation.h"

#include <atomic>

#include "app_state/app_store.h"

namespace zarvo {

namespace {

uint64_t next_generation() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

MemoryListGeneration::MemoryListGeneration() : value_(next_generation()) {}
MemoryListGeneration::MemoryListGeneration(const MemoryListGeneration&) : value_(next_generation()) {}
MemoryListGeneration::MemoryListGeneration(MemoryListGeneration&&) noexcept : value_(next_generation()) {}
MemoryListGeneration& MemoryListGeneration::operator=(const MemoryListGeneration&) {
  advance();
  return *this;
}
MemoryListGeneration& MemoryListGeneration::operator=(MemoryListGeneration&&) noexcept {
  advance();
  return *this;
}

void MemoryListGeneration::advance() { value_ = next_generation(); }

uint64_t memory_lists_generation(const AppStore& store) { return store.memory_generation.value(); }

}  // namespace zarvo
