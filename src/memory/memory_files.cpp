// Writing the memory folder's catalog, history and summary through the
// atomic writer, so a torn write never leaves a space without its memories.
#include "memory/memory_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "app_state/held_space_root.h"
#include "app_state/workspace_root_standing.h"
#include "app_state/memory_generation.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/replaced_file_release.h"
#include "core/task_boundary.h"
#include "helpers/owned_fd.h"
#include "helpers/file_utils.h"
#include "helpers/time_ids.h"
#include "memory/memory_file_texts.h"
#include "memory/memory_files_mark.h"
#include "memory/memory_folder_lock.h"

namespace zarvo {

MemorySpaceTarget memory_space_target(const AppStore& store) {
  return MemorySpaceTarget{workspace_base_dir(store_settings(store)), store_active_space_id(store)};
}

Result<HeldFolder> held_memory_dir_of(const MemorySpaceTarget& target) {
  // The root the app holds (refused once it was moved or deleted), or one
  // opened as the person's choice, stored by its real path; the memory
  // folder is made and opened beneath it with no link followed.
  ZARVO_TRY_ASSIGN(HeldFolder root, held_space_root(target.base, target.space_id));
  return root.folder("memory", true);
}

Result<std::filesystem::path> memory_dir_of(const MemorySpaceTarget& target) {
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_memory_dir_of(target));
  return folder.path();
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

// A link where one of the folder's files should be is refused with the
// reason: never written through, replaced or read.
Status refuse_link_at(const HeldFolder& folder, const std::string& name) {
  if (std::optional<struct stat> there = folder.entry(name); there && S_ISLNK(there->st_mode))
    return link_in_place_refusal(folder.shown(name));
  return {};
}

// `pieces` written into a fresh temporary beside `name` beneath the folder
// held, flushed, and renamed over the name; the folder flushed after.
Status write_pieces_beneath(const HeldFolder& folder, const std::string& name,
                            std::span<const std::string_view> pieces) {
  const std::string temp = temporary_path_beside(folder.shown(name)).filename().string();
  Status written;
  {
    auto out = folder.open_file(temp, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!out.ok()) return std::move(out).take_error();
    for (std::string_view piece : pieces) {
      written = write_all_to_fd(out->fd, piece);
      if (!written.ok()) break;
    }
    if (written.ok() && ::fsync(out->fd) != 0) written = Error{errno_error_text(errno)};
  }
  if (written.ok()) written = folder.rename(temp, name, true);
  if (!written.ok()) {
    (void)folder.remove(temp);
    return written;
  }
  if (::fsync(folder.fd()) != 0) return Error{errno_error_text(errno)};
  return {};
}

// Writes the file whole beneath the folder held and lets the file it
// replaces go on the blocking pool: the change need not wait for its pages
// to be dropped.
Status replace_memory_file(const HeldFolder& folder, const std::string& name,
                           std::span<const std::string_view> pieces) {
  ZARVO_TRY_STATUS(refuse_link_at(folder, name));
  ReplacedFileHold replaced(folder.shown(name));
  Status written = write_pieces_beneath(folder, name, pieces);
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

// The file `name` of the folder as it stands, when it is one (a link is none).
std::optional<WrittenFileMark> file_mark(const HeldFolder& folder, const std::string& name) {
  std::optional<struct stat> there = folder.entry(name);
  if (!there || !S_ISREG(there->st_mode)) return std::nullopt;
  const struct stat& st = *there;
  return WrittenFileMark{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                         static_cast<int64_t>(st.st_size),
                         static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// What an append in place changed of a file: it was `size` bytes long and
// ended in `end`, which the append wrote over, and `written` bytes from
// there hold its tail.
struct AppendedInPlace {
  HeldFolder folder;
  std::string name;
  int64_t size = 0;
  std::string end;
  size_t written = 0;
};

// Puts the file back as it was before the append: its end written again
// over the tail's first bytes and blanks over the rest of what the tail
// wrote (JSON after its value may be blank, so the file reads as it did even
// before the cut), then cut to its length. Both write only bytes the file
// already holds, so neither needs room on the disk.
Status cut_back_append(int fd, const AppendedInPlace& appended) {
  std::string restored = appended.end;
  restored.resize(appended.written, ' ');
  const off_t at = static_cast<off_t>(appended.size - static_cast<int64_t>(appended.end.size()));
  for (size_t done = 0; done < restored.size();) {
    const ssize_t wrote = ::pwrite(fd, restored.data() + done, restored.size() - done, at + static_cast<off_t>(done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return Error{errno_error_text(errno)};
    }
    done += static_cast<size_t>(wrote);
  }
  if (::ftruncate(fd, static_cast<off_t>(appended.size)) != 0) return Error{errno_error_text(errno)};
  if (::fdatasync(fd) != 0) return Error{errno_error_text(errno)};
  return {};
}

Status cut_back_append(const AppendedInPlace& appended) {
  ZARVO_TRY_ASSIGN(OwnedFd fd, appended.folder.open_file(appended.name, O_WRONLY));
  return cut_back_append(fd.fd, appended);
}

// The elements a change appended, written in place over the file's end:
// the file is byte for byte the whole rewrite's, and only the new tail is
// written and flushed. Only when the file is as this process last left it
// (`mark`); an error otherwise, and the caller rewrites it whole. A write
// that fails part way is cut back to the file as it was; one that succeeds
// says in `appended` how to.
Status append_in_place(const HeldFolder& folder, const std::string& name, std::optional<WrittenFileMark>& mark,
                       std::span<const std::string_view> tail, std::optional<AppendedInPlace>& appended) {
  if (!mark || mark->size < static_cast<int64_t>(kMemoryFileEndBytes)) return Error{"no mark"};
  ZARVO_TRY_ASSIGN(OwnedFd fd, folder.open_file(name, O_RDWR));
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return Error{errno_error_text(errno)};
  const WrittenFileMark now{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                            static_cast<int64_t>(st.st_size),
                            static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
  if (now != *mark) return Error{"changed by another writer"};
  std::string bytes;
  for (std::string_view piece : tail) bytes.append(piece);
  const off_t start = static_cast<off_t>(mark->size - static_cast<int64_t>(kMemoryFileEndBytes));
  AppendedInPlace before{folder, name, mark->size, std::string(kMemoryFileEndBytes, '\0')};
  if (::pread(fd.fd, before.end.data(), before.end.size(), start) != static_cast<ssize_t>(before.end.size()))
    return Error{errno_error_text(errno)};
  // A failure past this point leaves the file to be rewritten whole.
  mark.reset();
  size_t done = 0;
  auto failed = [&](int err) -> Status {
    before.written = done;
    (void)cut_back_append(fd.fd, before);
    return Error{errno_error_text(err)};
  };
  while (done < bytes.size()) {
    const ssize_t wrote = ::pwrite(fd.fd, bytes.data() + done, bytes.size() - done, start + static_cast<off_t>(done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    done += static_cast<size_t>(wrote);
  }
  if (::fdatasync(fd.fd) != 0) return failed(errno);
  mark = file_mark(folder, name);
  before.written = done;
  appended = std::move(before);
  return {};
}

// What writing one of the long files did to the file on the disk.
struct LongFileWrite {
  Status status;
  // Its tail appended in place, to be cut back should the change fail.
  std::optional<AppendedInPlace> appended;
};

// One of the two long files: its appended tail in place when `from` says
// how many elements the file on the disk holds, else the whole file.
LongFileWrite write_long_file(const HeldFolder& folder, const std::string& name, std::optional<WrittenFileMark>& mark,
                              std::optional<size_t> from, const std::function<std::vector<std::string_view>()>& whole,
                              const std::function<std::vector<std::string_view>(size_t)>& tail) {
  LongFileWrite out;
  if (from && append_in_place(folder, name, mark, tail(*from), out.appended).ok()) return out;
  mark.reset();
  const std::vector<std::string_view> pieces = whole();
  out.status = replace_memory_file(folder, name, pieces);
  if (out.status.ok()) mark = file_mark(folder, name);
  return out;
}

// A change whose files could not all be written takes back what it
// appended in place; what it wrote whole stays.
void take_back_long_files(const LongFileWrite& write) {
  if (write.appended) (void)cut_back_append(*write.appended);
}

// Writes "history.json" and the summary's temporary file each on a thread
// of its own while this one writes "catalog.json": the files are copied out
// and flushed at once, so a change waits for the longest of them, not their
// sum. The summary replaces "MEMORY.md" only once both long files are
// written; the first failure in that order is answered. A long file whose
// change only appended elements (`memories_from`, `history_from`: the
// elements it holds) gets them written in place.
Status write_held_files(const std::filesystem::path& folder, HeldMemoryFiles& files,
                        std::optional<size_t> memories_from = std::nullopt,
                        std::optional<size_t> history_from = std::nullopt) {
  // The folder held: every file below is reached beneath it, never by name.
  ZARVO_TRY_ASSIGN(HeldFolder held, hold_memory_folder(folder));
  for (const char* name : {"catalog.json", "history.json", "MEMORY.md"}) ZARVO_TRY_STATUS(refuse_link_at(held, name));
  const std::string summary_temp = temporary_path_beside(folder / "MEMORY.md").filename().string();
  LongFileWrite history_write;
  LongFileWrite catalog_write;
  const std::function<Status()> write_history = [&] {
    history_write = write_long_file(
        held, "history.json", files.history_mark, history_from, [&] { return memory_history_pieces(files); },
        [&](size_t from) { return memory_history_tail_pieces(files, from); });
    return history_write.status;
  };
  // Made here, before the writers start: it may find the listed memories.
  const std::string summary = memory_markdown_of(files, now_millis_text());
  const std::function<Status()> write_summary = [&]() -> Status {
    ZARVO_TRY_ASSIGN(OwnedFd out, held.open_file(summary_temp, O_WRONLY | O_CREAT | O_EXCL, 0644));
    ZARVO_TRY_STATUS(write_all_to_fd(out.fd, summary));
    if (::fsync(out.fd) != 0) return Error{errno_error_text(errno)};
    return {};
  };
  Status history_written;
  Status summary_written;
  Status catalog_written;
  {
    std::optional<std::jthread> history_writer;
    std::optional<std::jthread> summary_writer;
    start_beside(history_writer, history_written, write_history);
    start_beside(summary_writer, summary_written, write_summary);
    catalog_write = write_long_file(
        held, "catalog.json", files.catalog_mark, memories_from, [&] { return memory_catalog_pieces(files); },
        [&](size_t from) { return memory_catalog_tail_pieces(files, from); });
    catalog_written = catalog_write.status;
  }
  Status done = !catalog_written.ok() ? catalog_written : !history_written.ok() ? history_written : summary_written;
  if (done.ok()) done = held.rename(summary_temp, "MEMORY.md", true);
  if (!done.ok()) {
    (void)held.remove(summary_temp);
    // A change answered as failed leaves no element of it appended in the
    // files (cutting a file back needs no room on the disk).
    take_back_long_files(catalog_write);
    take_back_long_files(history_write);
    files.catalog_mark.reset();
    files.history_mark.reset();
  }
  return done;
}

}  // namespace

Status write_memory_files_in(const std::filesystem::path& folder, const std::vector<UserMemoryRecord>& memories,
                             const std::vector<MemoryHistoryRecord>& history) {
  HeldMemoryFiles files = held_memory_files_of(0, memories, history);
  return write_held_files(folder, files);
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
  // The elements the files on the disk hold when the change only appends
  // to them (a memory added, its history entry).
  std::optional<size_t> memories_from, history_from;
  if (copies.change && files) {
    const size_t memories_before = files->memories.size();
    bool appended = memories_before > 0;
    for (const auto& [position, memory] : copies.change->memories) appended = appended && position >= memories_before;
    if (appended) memories_from = memories_before;
    if (!files->history.empty()) history_from = files->history.size();
  }
  if (copies.change) {
    if (!files || !apply_memory_list_change(*files, *copies.change, copies.generation)) {
      memories_from.reset();
      history_from.reset();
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
  const bool whole = !memories_from && !history_from;
  ZARVO_TRY_STATUS(write_held_files(folder, *files, memories_from, history_from));
  // Files written whole from copies at least as new as a take-back that
  // could not be written hold no change taken back.
  if (whole && generation >= writes.behind_generation) {
    writes.files_left_behind = false;
    if (!writes.known_unmarked) writes.known_unmarked = unmark_memory_files(folder).ok();
  }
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

Status write_memory_take_back(AppState& state, const MemoryListCopies& copies) {
  Status written = write_memory_files(state, copies);
  if (written.ok()) return written;
  // The files may still hold the change taken back (written before what
  // failed after them): they are written again before the space's folder
  // is read as its memories, by this program or the next (the mark).
  if (auto folder = memory_dir_of(copies.target); folder.ok())
    (void)memory_folder_lock(*folder)->with([&](MemoryFolderWrites& writes) {
      writes.files_left_behind = true;
      writes.behind_generation = std::max(writes.behind_generation, copies.generation);
      writes.known_unmarked = false;
      (void)mark_memory_files_behind(*folder);
    });
  return written;
}

Status write_memory_files_left_behind(AppState& state) {
  ZARVO_TRY_ASSIGN(MemorySpaceTarget target, with_store(state, memory_space_target));
  auto found = memory_dir_of(target);
  // A folder moved or deleted meanwhile takes nothing more: files it holds
  // behind the store's lists carry their mark, read wherever it went.
  if (!found.ok() && is_workspace_root_lost(found.error())) return {};
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, std::move(found));
  std::optional<MemoryListCopies> instead;
  auto held = memory_folder_lock(folder)->with([&](MemoryFolderWrites& writes) -> Status {
    // Left behind by this program, or marked so by an earlier one (whose
    // store file the store's lists were read from).
    if (!writes.files_left_behind) {
      if (!memory_files_marked_behind(folder)) return {};
      writes.files_left_behind = true;
      writes.known_unmarked = false;
    }
    ZARVO_TRY_ASSIGN(MemoryListCopies now, with_store(state, copy_memory_lists));
    // The store's lists are another space's by now: that switch wrote them.
    if (!(now.target.space_id == target.space_id && now.target.base == target.base)) return {};
    return write_memory_files_holding(state, now, folder, writes, instead);
  });
  if (!held.ok()) return Error{held.error()};
  return held.value();
}

}  // namespace zarvo
