// The memory folder of the active space and the three files rewritten from
// the store's copies after every memory change: "catalog.json" (every
// memory), "history.json" (every change) and "MEMORY.md" (a readable summary
// of the newest active memories). A single change is copied as itself and
// written over the texts held of the files as last written
// (memory/memory_file_texts.h), so it costs what it changed but the writing
// of the bytes. A change that only appends (an add) writes the catalog's and
// the history's new elements in place over their ends, when the files are as
// this process left them; every other change replaces a file whole. The catalog, the history and the summary's
// temporary file are written at once, each on its own thread, and the file
// each replaces is let go off the change's path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "memory/memory_folder_lock.h"
#include "records/memory_records.h"

namespace zarvo {

struct AppState;
struct AppStore;

// Which space's memory folder a copy of the memories belongs to: the
// workspace base the settings name and the space's id, taken in the same
// hold of the store lock as the copy, so the files of one space never land
// in the folder of a space switched to meanwhile.
struct MemorySpaceTarget {
  std::filesystem::path base;
  std::string space_id;
};

// The store's active space. The caller holds the store lock.
MemorySpaceTarget memory_space_target(const AppStore& store);
// That space's memory folder ("memory" of its root) made where missing and
// held open beneath the root: a link in its place is refused with the
// reason, never followed.
Result<HeldFolder> held_memory_dir_of(const MemorySpaceTarget& target);
// Its path, for locks, answers and the index.
Result<std::filesystem::path> memory_dir_of(const MemorySpaceTarget& target);
// The memory folder of the store's active space.
Result<std::filesystem::path> memory_dir(AppState& state);

// One change of the lists, copied in place of them: the memories now at
// these positions (each replacing the one there, or following the last) and
// the history entries appended, made to the lists as they stood at
// `base_generation`.
struct MemoryListChange {
  uint64_t base_generation = 0;
  std::vector<std::pair<size_t, UserMemoryRecord>> memories;
  std::vector<MemoryHistoryRecord> appended_history;
  // The lengths of both lists after the change.
  size_t memory_count = 0;
  size_t history_count = 0;
};

// Copies of the memories and their history taken in one hold of the store
// lock, with the memory generation they show and the space they belong to.
// With `change` set, the lists are empty and the change stands for them.
struct MemoryListCopies {
  std::vector<UserMemoryRecord> memories;
  std::vector<MemoryHistoryRecord> history;
  uint64_t generation = 0;
  MemorySpaceTarget target;
  std::optional<MemoryListChange> change;
};

// The copies of the store's lists as they stand. The caller holds the store
// lock.
MemoryListCopies copy_memory_lists(const AppStore& store);

// The lists as a change starts: their generation and the history's length.
// Taken in the change's hold of the store lock, before it changes anything.
struct MemoryListMark {
  uint64_t generation = 0;
  size_t history_size = 0;
};
MemoryListMark mark_memory_lists(const AppStore& store);

// The copies of one change made since `mark` in this hold of the store lock,
// which changed the memories at `positions` (or appended them) and appended
// history entries: the change alone when the space's memory files were last
// written from the lists at the mark, else the whole lists. The change is
// told to the store's account of memory changes too
// (note_memory_list_change), so its save turns only those records into text.
MemoryListCopies copy_memory_change(AppStore& store, const MemoryListMark& mark, const std::vector<size_t>& positions);

// "# MEMORY.md", "", "自动生成时间：<millis>", "", "## Active Memories", then
// "- [type] content" for the 80 newest active memories (content trimmed, cut
// to 220 characters), or "- （暂无）"; lines joined by "\n", no final one.
std::string memory_markdown_text(const std::vector<UserMemoryRecord>& memories, const std::string& millis_text);

// Writes the three files into `folder` at once: "catalog.json" and
// "history.json", and "MEMORY.md" replaced once both are written; the first
// failure in that order is answered.
Status write_memory_files_in(const std::filesystem::path& folder, const std::vector<UserMemoryRecord>& memories,
                             const std::vector<MemoryHistoryRecord>& history);

// The same into the active space's memory folder. Takes no store lock: the
// lists are copies taken under it.
Status write_memory_files(AppState& state, const std::vector<UserMemoryRecord>& memories,
                          const std::vector<MemoryHistoryRecord>& history);

// Writes the copies into their space's memory folder under its writer lock,
// unless copies of a later generation were written there already (then the
// files already hold this change and more, and nothing is written). A change
// is written over the texts held of the files; when those are no longer the
// ones it was made to, the store's lists as they now stand are written.
Status write_memory_files(AppState& state, const MemoryListCopies& copies);

// The same for a caller that holds the writer lock of `folder`, the copies'
// space's memory folder (`writes` its record): a change that no longer fits
// the held texts and belongs to another space by now leaves the store's
// whole lists in `instead`, to be written once the lock is let go.
Status write_memory_files_holding(AppState& state, const MemoryListCopies& copies, const std::filesystem::path& folder,
                                  MemoryFolderWrites& writes, std::optional<MemoryListCopies>& instead);

// The take-back of a change answered as failed, written as
// `write_memory_files`; when it cannot be, its folder's files are noted as
// left behind the store's lists (they may still hold the change).
Status write_memory_take_back(AppState& state, const MemoryListCopies& copies);

// When a take-back could not be written to the active space's memory
// files, writes them whole from the store's lists; before anything reads
// that folder as the space's memories again.
Status write_memory_files_left_behind(AppState& state);

}  // namespace zarvo
