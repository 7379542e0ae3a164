// The memory files of a space as this process last wrote them: each memory's
// and each history entry's text as an element of its file's array, and what
// the summary lists of each memory. A change is applied to these and the
// files are written from them piece by piece, so only what the change
// touched is turned into text again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/memory_files.h"
#include "records/memory_records.h"

namespace zarvo {

// What "MEMORY.md" reads of one memory.
struct MemorySummaryLine {
  bool active = false;
  // updatedAt, else createdAt: newest first.
  int64_t listed_at = 0;
  std::string type;
  // The content trimmed and cut as the summary shows it.
  std::string content;
};

struct HeldMemoryEntry {
  // The memory's element of the catalog's "memories" (the pretty layout at
  // depth 2).
  std::string text;
  MemorySummaryLine summary;
};

// A file as this process left it (its identity, size and change time): a
// file still so holds the bytes written then.
struct WrittenFileMark {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t changed_ns = 0;
  bool operator==(const WrittenFileMark&) const = default;
};

struct HeldMemoryFiles {
  // The memory generation of the lists the texts show.
  uint64_t generation = 0;
  std::vector<HeldMemoryEntry> memories;
  // Each history entry's element of "history.json"'s "items".
  std::vector<std::string> history;
  // "catalog.json" and "history.json" as last written from these texts.
  std::optional<WrittenFileMark> catalog_mark;
  std::optional<WrittenFileMark> history_mark;
  // The positions of the memories "MEMORY.md" lists, newest first, when
  // known for these texts: a change that touches none of them only offers
  // its own memories to the list.
  std::optional<std::vector<size_t>> listed;
};

MemorySummaryLine memory_summary_line(const UserMemoryRecord& memory);
HeldMemoryEntry held_memory_entry(const UserMemoryRecord& memory);
std::string held_history_text(const MemoryHistoryRecord& entry);
HeldMemoryFiles held_memory_files_of(uint64_t generation, const std::vector<UserMemoryRecord>& memories,
                                     const std::vector<MemoryHistoryRecord>& history);

// Applies the change to texts held at its base generation; false, changing
// nothing, when they are at another or its lengths do not fit them.
bool apply_memory_list_change(HeldMemoryFiles& files, const MemoryListChange& change, uint64_t generation);

// The bytes of "catalog.json" and "history.json" as pieces over the held
// texts, exactly as the whole value's pretty text.
std::vector<std::string_view> memory_catalog_pieces(const HeldMemoryFiles& files);
std::vector<std::string_view> memory_history_pieces(const HeldMemoryFiles& files);
// What follows the text of the first `from` elements (1 ≤ from ≤ count) in
// those files: their last `count - from` elements and the file's end. The
// file of the first `from` elements ends in `kMemoryFileEndBytes` bytes
// after them, which these pieces overwrite.
std::vector<std::string_view> memory_catalog_tail_pieces(const HeldMemoryFiles& files, size_t from);
std::vector<std::string_view> memory_history_tail_pieces(const HeldMemoryFiles& files, size_t from);
inline constexpr size_t kMemoryFileEndBytes = 6;  // "\n  ]\n}"

// "MEMORY.md" from the summary lines (see memory_markdown_text).
std::string memory_markdown_from_lines(const std::vector<const MemorySummaryLine*>& lines,
                                       const std::string& millis_text);
// The same from held texts, through their listed positions (found first
// when not known).
std::string memory_markdown_of(HeldMemoryFiles& files, const std::string& millis_text);

// The texts held for a space; a process holds the few spaces it wrote last.
// The generation is 0 when none are held.
uint64_t held_memory_files_generation(const MemorySpaceTarget& target);
// Takes the held texts out (none are held meanwhile).
std::optional<HeldMemoryFiles> take_held_memory_files(const MemorySpaceTarget& target);
void hold_memory_files(const MemorySpaceTarget& target, HeldMemoryFiles files);

}  // namespace zarvo
