// Writing the memory folder's catalog, history and summary through the
// atomic writer, so a torn write never leaves a space without its memories.
#include "memory/memory_files.h"

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "app_state/memory_generation.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/replaced_file_release.h"
#include "core/task_boundary.h"
#include "helpers/file_utils.h"
#include "helpers/time_ids.h"
#include "memory/memory_file_texts.h"
#include "memory/memory_folder_lock.h"

namespace zarvo {

MemorySpaceTarget memory_space_target(const AppStore& store) {
  return MemorySpaceTarget{workspace_base_dir(store_settings(store)), store_active_space_id(store)};
}

Result<std::filesystem::path> memory_dir_of(const MemorySpaceTarget& target) {
  ZARVO_TRY_ASSIGN(std::filesystem::path root, space_workspace_root(target.base, target.space_id));
  return ensure_dir(root / "memory");
}

Result<std::filesystem::path> memory_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(MemorySpaceTarget target, with_store(state, memory_space_target));
  return memory_dir_of(target);
}

MemoryListCopies copy_memory_lists(const AppStore& store) {
  return MemoryListCopies{store_list<UserMemoryRecord>(store), store_list<MemoryHistoryRecord>(store),
                          memory_lists_generation(store), memory_space_target(store)};
}

MemoryListMark mark_memory_lists(const AppStore& store) {
  return MemoryListMark{memory_lists_generation(store), store_list<MemoryHistoryRecord>(store).size()};
}

MemoryListCopies copy_memory_change(AppStore& changed, const MemoryListMark& mark,
                                    const std::vector<size_t>& positions) {
  note_memory_list_change(changed, mark.generation, positions, mark.history_size);
  const AppStore& store = changed;
  const MemorySpaceTarget target = memory_space_target(store);
  if (mark.generation == 0 || held_memory_files_generation(target) != mark.generation) return copy_memory_lists(store);
  const auto& memories = store_list<UserMemoryRecord>(store);
  const auto& history = store_list<MemoryHistoryRecord>(store);
  if (mark.history_size > history.size()) return copy_memory_lists(store);
  MemoryListChange change;
  change.base_generation = mark.generation;
  change.memory_count = memories.size();
  change.history_count = history.size();
  for (size_t position : positions) change.memories.emplace_back(position, memories.at(position));
  change.appended_history.assign(history.begin() + static_cast<std::ptrdiff_t>(mark.history_size), history.end());
  MemoryListCopies copies;
  copies.generation = memory_lists_generation(store);
  copies.target = target;
  copies.change = std::move(change);
  return copies;
}

std::string memory_markdown_text(const std::vector<UserMemoryRecord>& memories, const std::string& millis_text) {
  std::vector<MemorySummaryLine> lines;
  lines.reserve(memories.size());
  for (const auto& m : memories) lines.push_back(memory_summary_line(m));
  std::vector<const MemorySummaryLine*> pointers;
  pointers.reserve(lines.size());
  for (const auto& line : lines) pointers.push_back(&line);
  return memory_markdown_from_lines(pointers, millis_text);
}

namespace {

// Writes the file whole through the atomic writer and lets the file it
// replaces go on the blocking pool: the change need not wait for its pages
// to be dropped.
Status replace_memory_file(const std::filesystem::path& target, std::span<const std::string_view> pieces) {
  ReplacedFileHold replaced(target);
  Status written = write_file_atomic(target, pieces);
  let_go_of_replaced_file(std::move(replaced));
  return written;
}

// Runs `job` on a thread of its own into `done`, or here when no thread
// can be had.
void start_beside(std::optional<std::jthread>& thread, Status& done, const std::function<Status()>& job) {
  try {
    thread.emplace([&done, &job] { done = run_guarded(job); });
  } catch (const std::system_error&) {
    done = job();
  }
}

// Writes "history.json" and the summary's temporary file each on a thread
// of its own while this one writes "catalog.json": the files are copied out
// and flushed at once, so a change waits for the longest of them, not their
// sum. The summary replaces "MEMORY.md" only once both long files are
// written; the first failure in that order is answered.
Status write_held_files(const std::filesystem::path& folder, const HeldMemoryFiles& files) {
  ZARVO_TRY_STATUS(ensure_dir(folder));
  const std::filesystem::path summary_path = folder / "MEMORY.md";
  const std::filesystem::path summary_temp = temporary_path_beside(summary_path);
  const std::function<Status()> write_history = [&] {
    return replace_memory_file(folder / "history.json", memory_history_pieces(files));
  };
  const std::function<Status()> write_summary = [&] {
    std::vector<const MemorySummaryLine*> lines;
    lines.reserve(files.memories.size());
    for (const auto& e : files.memories) lines.push_back(&e.summary);
    return write_file_synced(summary_temp, memory_markdown_from_lines(lines, now_millis_text()));
  };
  Status history_written;
  Status summary_written;
  Status catalog_written;
  {
    std::optional<std::jthread> history_writer;
    std::optional<std::jthread> summary_writer;
    start_beside(history_writer, history_written, write_history);
    start_beside(summary_writer, summary_written, write_summary);
    catalog_written = replace_memory_file(folder / "catalog.json", memory_catalog_pieces(files));
  }
  Status done = !catalog_written.ok() ? catalog_written : !history_written.ok() ? history_written : summary_written;
  if (done.ok() && ::rename(summary_temp.c_str(), summary_path.c_str()) != 0) done = Error{errno_error_text(errno)};
  if (!done.ok()) ::unlink(summary_temp.c_str());
  return done;
}

}  // namespace

Status write_memory_files_in(const std::filesystem::path& folder, const std::vector<UserMemoryRecord>& memories,
                             const std::vector<MemoryHistoryRecord>& history) {
  return write_held_files(folder, held_memory_files_of(0, memories, history));
}

Status write_memory_files(AppState& state, const std::vector<UserMemoryRecord>& memories,
                          const std::vector<MemoryHistoryRecord>& history) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  return write_memory_files_in(folder, memories, history);
}

Status write_memory_files_holding(AppState& state, const MemoryListCopies& copies, const std::filesystem::path& folder,
                                  MemoryFolderWrites& writes, std::optional<MemoryListCopies>& instead) {
  if (copies.generation < writes.files_generation) return {};
  std::optional<HeldMemoryFiles> files = take_held_memory_files(copies.target);
  uint64_t generation = copies.generation;
  if (copies.change) {
    if (!files || !apply_memory_list_change(*files, *copies.change, copies.generation)) {
      // The held texts moved on (or went) since the change was copied:
      // the store's lists as they stand hold it and whatever came after.
      ZARVO_TRY_ASSIGN(MemoryListCopies now, with_store(state, copy_memory_lists));
      if (!(now.target.space_id == copies.target.space_id && now.target.base == copies.target.base)) {
        instead = std::move(now);
        return {};
      }
      if (now.generation < writes.files_generation) return {};
      generation = now.generation;
      files = held_memory_files_of(generation, now.memories, now.history);
    }
  } else {
    files = held_memory_files_of(generation, copies.memories, copies.history);
  }
  ZARVO_TRY_STATUS(write_held_files(folder, *files));
  writes.files_generation = generation;
  // Held only once written: a change is only ever made to the files' texts.
  hold_memory_files(copies.target, std::move(*files));
  return {};
}

Status write_memory_files(AppState& state, const MemoryListCopies& copies) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir_of(copies.target));
  // Whole copies to write in place of a change that no longer fits the held
  // texts but belongs to another space now.
  std::optional<MemoryListCopies> instead;
  auto held = memory_folder_lock(folder)->with([&](MemoryFolderWrites& writes) -> Status {
    return write_memory_files_holding(state, copies, folder, writes, instead);
  });
  if (!held.ok()) return Error{held.error()};
  if (!held.value().ok() || !instead) return held.value();
  return write_memory_files(state, *instead);
}

}  // namespace zarvo
