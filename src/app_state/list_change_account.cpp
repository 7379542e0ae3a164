// List generations come from one counter, so no two moments of two stores
// share a number unless one is a copy of the other.
#include "app_state/list_change_account.h"

#include <atomic>
#include <utility>

namespace zarvo {

namespace {

uint64_t next_generation() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// An account longer than this is dropped: whoever reads it would do about as
// well with the whole lists, and changes saved only by direct saves (which
// never take it) must not grow it without end.
constexpr size_t kMostAccountedChanges = 1 << 16;

}  // namespace

ListChangeGeneration::ListChangeGeneration() : value_(next_generation()) {}
ListChangeGeneration::ListChangeGeneration(const ListChangeGeneration&) : value_(next_generation()) {}
ListChangeGeneration::ListChangeGeneration(ListChangeGeneration&&) noexcept : value_(next_generation()) {}
ListChangeGeneration& ListChangeGeneration::operator=(const ListChangeGeneration&) {
  advance();
  account_ = ListChangeAccount{};
  return *this;
}
ListChangeGeneration& ListChangeGeneration::operator=(ListChangeGeneration&&) noexcept {
  advance();
  account_ = ListChangeAccount{};
  return *this;
}

void ListChangeGeneration::advance() { value_ = next_generation(); }

void ListChangeGeneration::note(const ListChange& change) {
  const bool reaches_now = account_.to != 0 && account_.to == value_;
  advance();
  if (!reaches_now || account_.changes.size() >= kMostAccountedChanges) {
    account_ = ListChangeAccount{};
    return;
  }
  account_.changes.push_back(change);
  account_.to = value_;
}

std::optional<ListChangeAccount> ListChangeGeneration::take_account() {
  std::optional<ListChangeAccount> out;
  if (account_.to != 0 && account_.to == value_) out = std::move(account_);
  account_ = ListChangeAccount{value_, value_, {}};
  return out;
}

}  // namespace zarvo
