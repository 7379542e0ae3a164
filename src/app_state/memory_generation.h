// The generation of the store's memory lists: a number drawn from one
// process-wide counter whenever the memories or their history may change
// (every changeable access to either list) and whenever a store is made,
// copied or replaced. Two moments of any store with the same generation hold
// the same memories, so what is worked out from them (a copy, its
// fingerprint) can be kept against the number, and a later change always
// carries a larger one. Never stored, and never makes two stores differ.
//
// Beside the number, what the changes since a generation told of
// themselves: the memories they changed in place or appended and where the
// history entries they appended start. A change that does not tell (any
// change through the plain accessors alone) leaves no account, so whoever
// reads one knows it covers every change in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace zarvo {

struct AppStore;

// What the changes from generation `from` to `to` touched: the memories at
// `memories` (changed in place, or appended) and the history entries from
// `history_from` on (appended); nothing else of either list.
struct MemoryListAccount {
  uint64_t from = 0;
  uint64_t to = 0;
  std::set<size_t> memories;
  size_t history_from = 0;
};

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

  // See note_memory_list_change and take_memory_list_account.
  void note_change(uint64_t before, const std::vector<size_t>& memories, size_t history_before);
  std::optional<MemoryListAccount> take_account();

 private:
  uint64_t value_;
  // Holds while account_.to is the current value; a copy or an assignment
  // starts without one.
  MemoryListAccount account_;
};

// The store's memory generation; the caller holds the store.
uint64_t memory_lists_generation(const AppStore& store);

// Tells the store's account that the change just made in this hold of the
// store lock, which started at generation `before` with `history_before`
// history entries, changed or appended only the memories at `memories` and
// only appended history entries. The caller holds the store.
void note_memory_list_change(AppStore& store, uint64_t before, const std::vector<size_t>& memories,
                             size_t history_before);

// The account of the changes since it was last taken, when every change
// since told of itself (none when one did not, or the store was replaced);
// either way a new account starts at the current generation. The caller
// holds the store.
std::optional<MemoryListAccount> take_memory_list_account(AppStore& store);

}  // namespace zarvo
