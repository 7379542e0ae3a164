// The memory folder of the active space and the three files rewritten from
// the store's copies after every memory change: "catalog.json" (every
// memory), "history.json" (every change) and "MEMORY.md" (a readable summary
// of the newest active memories). Each file is replaced whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "memory/memory_records.h"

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
// That space's root joined with "memory", created with its parents.
Result<std::filesystem::path> memory_dir_of(const MemorySpaceTarget& target);
// The memory folder of the store's active space.
Result<std::filesystem::path> memory_dir(AppState& state);

// Copies of the memories and their history taken in one hold of the store
// lock, with the memory generation they show and the space they belong to.
struct MemoryListCopies {
  std::vector<UserMemoryRecord> memories;
  std::vector<MemoryHistoryRecord> history;
  uint64_t generation = 0;
  MemorySpaceTarget target;
};

// The copies of the store's lists as they stand. The caller holds the store
// lock.
MemoryListCopies copy_memory_lists(const AppStore& store);

// "# MEMORY.md", "", "自动生成时间：<millis>", "", "## Active Memories", then
// "- [type] content" for the 80 newest active memories (content trimmed, cut
// to 220 characters), or "- （暂无）"; lines joined by "\n", no final one.
std::string memory_markdown_text(const std::vector<UserMemoryRecord>& memories, const std::string& millis_text);

// Writes the three files into `folder`, in order; the first failure ends.
Status write_memory_files_in(const std::filesystem::path& folder, const std::vector<UserMemoryRecord>& memories,
                             const std::vector<MemoryHistoryRecord>& history);

// The same into the active space's memory folder. Takes no store lock: the
// lists are copies taken under it.
Status write_memory_files(AppState& state, const std::vector<UserMemoryRecord>& memories,
                          const std::vector<MemoryHistoryRecord>& history);

// Writes the copies into their space's memory folder under its writer lock,
// unless copies of a later generation were written there already (then the
// files already hold this change and more, and nothing is written).
Status write_memory_files(const MemoryListCopies& copies);

}  // namespace zarvo
