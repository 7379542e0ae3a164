// Memory generations come from one counter, so no two moments of two stores
// share a number unless one is a copy of the other.
#include "app_state/memory_generation.h"

#include <algorithm>
#include <atomic>

#include "app_state/app_store.h"

namespace zarvo {

namespace {

uint64_t next_generation() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// An account of more memories than this is dropped: whoever reads it would
// do about as well with the whole lists.
constexpr size_t kMostAccountedMemories = 4096;

}  // namespace

MemoryListGeneration::MemoryListGeneration() : value_(next_generation()) {}
MemoryListGeneration::MemoryListGeneration(const MemoryListGeneration&) : value_(next_generation()) {}
MemoryListGeneration::MemoryListGeneration(MemoryListGeneration&&) noexcept : value_(next_generation()) {}
MemoryListGeneration& MemoryListGeneration::operator=(const MemoryListGeneration&) {
  advance();
  account_ = MemoryListAccount{};
  return *this;
}
MemoryListGeneration& MemoryListGeneration::operator=(MemoryListGeneration&&) noexcept {
  advance();
  account_ = MemoryListAccount{};
  return *this;
}

void MemoryListGeneration::advance() { value_ = next_generation(); }

void MemoryListGeneration::note_change(uint64_t before, const std::vector<size_t>& memories, size_t history_before) {
  // An account that stops short of this change's start missed a change
  // that did not tell: it ends, and this change alone cannot stand for
  // what came before it.
  if (account_.to == 0 || account_.to != before ||
      account_.memories.size() + memories.size() > kMostAccountedMemories) {
    account_ = MemoryListAccount{};
    return;
  }
  account_.memories.insert(memories.begin(), memories.end());
  account_.history_from = std::min(account_.history_from, history_before);
  account_.to = value_;
}

std::optional<MemoryListAccount> MemoryListGeneration::take_account() {
  std::optional<MemoryListAccount> out;
  if (account_.to != 0 && account_.to == value_) out = std::move(account_);
  account_ = MemoryListAccount{value_, value_, {}, SIZE_MAX};
  return out;
}

uint64_t memory_lists_generation(const AppStore& store) { return store.memory_generation.value(); }

void note_memory_list_change(AppStore& store, uint64_t before, const std::vector<size_t>& memories,
                             size_t history_before) {
  store.memory_generation.note_change(before, memories, history_before);
}

std::optional<MemoryListAccount> take_memory_list_account(AppStore& store) {
  return store.memory_generation.take_account();
}

}  // namespace zarvo
