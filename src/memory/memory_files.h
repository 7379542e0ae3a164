// The memory folder of the active space and the three files rewritten from
// the store's copies after every memory change: "catalog.json" (every
// memory), "history.json" (every change) and "MEMORY.md" (a readable summary
// of the newest active memories). Each file is replaced whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "memory/memory_records.h"

namespace zarvo {

struct AppState;

// The active space's root joined with "memory", created with its parents.
Result<std::filesystem::path> memory_dir(AppState& state);

// "# MEMORY.md", "", "自动生成时间：<millis>", "", "## Active Memories", then
// "- [type] content" for the 80 newest active memories (content trimmed, cut
// to 220 characters), or "- （暂无）"; lines joined by "\n", no final one.
std::string memory_markdown_text(const std::vector<UserMemoryRecord>& memories, const std::string& millis_text);

// Writes the three files into `folder`, in order; the first failure ends.
Status write_memory_files_in(const std::filesystem::path& folder, const std::vector<UserMemoryRecord>& memories,
                             const std::vector<MemoryHistoryRecord>& history);

// The same into the active space's memory folder. Takes no lock: the lists
// are copies taken under the store lock.
Status write_memory_files(AppState& state, const std::vector<UserMemoryRecord>& memories,
                          const std::vector<MemoryHistoryRecord>& history);

}  // namespace zarvo
