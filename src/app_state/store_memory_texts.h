// The store writer's texts of the memory lists: each memory's and each
// history entry's text as an element of its list in the store file, kept
// between saves against the lists' memory generation. A save takes under
// the store lock only the records the account of the memory changes names
// (app_state/memory_generation.h), turns only those into text, and writes
// the store file as pieces over the held texts and the text of the rest of
// the store, byte for byte what the whole store's text would be.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "memory/memory_records.h"

namespace zarvo {

struct AppStore;

// One list's element texts (the pretty layout at depth 2) and how deeply
// each nests, counted by depth so the deepest is known without a walk.
class HeldElementTexts {
 public:
  size_t size() const { return texts_.size(); }
  const std::vector<std::string>& texts() const { return texts_; }
  void clear();
  // Shortens the list or makes room for `count` elements (new ones empty
  // until set).
  void resize(size_t count);
  void set(size_t position, std::string text);
  // The deepest run of nested arrays and objects of any element's text.
  size_t deepest() const;

 private:
  std::vector<std::string> texts_;
  std::vector<uint8_t> nesting_;
  std::array<size_t, 256> count_by_nesting_{};
};

struct StoreMemoryTexts {
  // The memory generation of the lists the texts show; 0 when none are held.
  uint64_t generation = 0;
  HeldElementTexts memories;
  HeldElementTexts history;
  // How many records were turned into text so far: what the saves cost.
  std::atomic<uint64_t> texts_made{0};
  // The identity (store_pieces_identity) of the store file the writer last
  // wrote or found holding its pieces.
  std::string written_identity;
};

// What a save took of the memory lists under the store lock: the records
// whose texts the held ones lack, with their positions (every record when
// `whole`), and the lists' lengths at `generation`.
struct MemoryListsTaken {
  uint64_t generation = 0;
  bool whole = false;
  size_t memory_count = 0;
  size_t history_count = 0;
  std::vector<std::pair<size_t, UserMemoryRecord>> memories;
  std::vector<std::pair<size_t, MemoryHistoryRecord>> history;
};

// Takes the store's account of the memory changes and copies what `held`
// lacks: nothing when it shows the current generation, the records the
// account names when it starts where `held` ends, else both lists whole.
// None when a record to copy holds a free JSON member nested beyond
// kMaxStoredJsonNesting (copying recurses once per level). The caller holds
// the store.
std::optional<MemoryListsTaken> take_memory_lists_for_save(AppStore& store, const StoreMemoryTexts& held);

// Turns the taken records into text in place of the held ones. Any thread,
// one at a time; the texts are dropped (generation 0) if it does not end.
void apply_memory_lists_taken(StoreMemoryTexts& held, MemoryListsTaken taken);

// The text of a store whose memory lists are empty, and where each list's
// "[]" stands in it.
struct StoreTextSkeleton {
  std::string text;
  size_t memories_at = 0;
  size_t history_at = 0;
};
StoreTextSkeleton serialize_store_skeleton(const AppStore& store_without_memory_lists);

// The store text as pieces: the skeleton with the held texts' arrays in
// place of its two "[]". The pieces point into both.
std::vector<std::string_view> store_text_pieces(const StoreTextSkeleton& skeleton, const StoreMemoryTexts& held);

// True when the store's reader takes the text of these pieces (the check of
// json_text_readable_depth, from the skeleton and the held depths).
bool store_pieces_readable_depth(const StoreTextSkeleton& skeleton, const StoreMemoryTexts& held);

// What identifies the bytes of those pieces for the written-file record
// (helpers/written_file_digests.h): the skeleton and the generation of the
// held texts, never equal to any store text itself.
std::string store_pieces_identity(const StoreTextSkeleton& skeleton, const StoreMemoryTexts& held);

}  // namespace zarvo
