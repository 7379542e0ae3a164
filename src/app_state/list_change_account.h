// The generation of a group of the store's lists, and the ordered account of
// what the changes since a generation did to them: which element each one
// set (changed in place), appended, inserted or erased. A number is drawn from one
// process-wide counter at every change of the group (told or not) and
// whenever a store is made, copied or replaced, so two moments of any store
// with the same generation hold the same lists, and whatever was worked out
// from them (the store writer's element texts) can be kept against it.
//
// A change that tells what it did (the accounted changes of
// app_state/store_lists.h) adds itself to the account; a change that does
// not (any change through the plain accessor) ends the account, so whoever
// takes one knows it covers every change in between, in order. Never
// stored, and never makes two stores differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "core/boxed_list.h"

namespace zarvo {

enum class ListChangeKind : uint8_t { set, append, erase, insert };

// One told change: the list of the group (its number in the group), what
// was done, and where (the position in the list as it was just before).
struct ListChange {
  uint8_t list = 0;
  ListChangeKind kind = ListChangeKind::set;
  size_t position = 0;
};

// The changes from generation `from` to `to`, in the order they were made.
struct ListChangeAccount {
  uint64_t from = 0;
  uint64_t to = 0;
  std::vector<ListChange> changes;
};

class ListChangeGeneration {
 public:
  ListChangeGeneration();
  ListChangeGeneration(const ListChangeGeneration&);
  ListChangeGeneration(ListChangeGeneration&&) noexcept;
  ListChangeGeneration& operator=(const ListChangeGeneration&);
  ListChangeGeneration& operator=(ListChangeGeneration&&) noexcept;

  bool operator==(const ListChangeGeneration&) const { return true; }

  uint64_t value() const { return value_; }
  // A change that does not tell: the account ends.
  void advance();
  // A change that tells: it joins the account when the account reaches up
  // to now (no untold change came between).
  void note(const ListChange& change);
  // The account of the changes since it was last taken, when every change
  // since told of itself (none when one did not, or the store was made,
  // copied or replaced since); either way a new account starts now.
  std::optional<ListChangeAccount> take_account();

 private:
  uint64_t value_;
  // Holds while account_.to is the current value; a copy or an assignment
  // starts without one.
  ListChangeAccount account_;
};

}  // namespace zarvo
