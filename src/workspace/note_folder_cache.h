// What the note folder reader keeps between reads of one knowledge folder:
// each note folder's record with the stamps of the files it was read from,
// so a folder that did not change is not parsed again.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "records/knowledge_records.h"

namespace zarvo {

// A file's identity and state as its entry shows it (a link as the link,
// no link on the way followed); `present` false when it cannot be taken (a
// missing file included).
struct FileStamp {
  bool present = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp take_file_stamp(const std::filesystem::path& path);
// The same for `path` in or beneath the note folder `dir`, held as `folder`:
// looked at beneath the descriptor, with no walk from the root; a path
// elsewhere (or a folder not held) by `take_file_stamp`.
FileStamp take_file_stamp_beneath(const HeldFolder& folder, const std::filesystem::path& dir,
                                  const std::filesystem::path& path);

// One note folder as read: the stamps of the folder and of the files its
// record came from, each media reference with what it resolved to, the
// record (none when "meta.json" did not read) and the platform folder a
// misfiled "redbook" note belongs in.
struct CachedNoteFolder {
  std::filesystem::path dir;
  std::vector<std::pair<std::filesystem::path, FileStamp>> stamps;
  std::vector<std::pair<Json, std::optional<std::string>>> media;
  std::optional<KnowledgeNoteRecord> note;
  std::optional<std::string> misfiled_platform;
};

using NoteFolderEntries = std::unordered_map<std::string, std::shared_ptr<const CachedNoteFolder>>;

// The entries kept for `knowledge_dir` (empty for any other folder).
std::shared_ptr<const NoteFolderEntries> kept_note_folders(const std::filesystem::path& knowledge_dir);
// Keeps `entries` as the whole cache, for `knowledge_dir` only: the folder of
// another space replaces what was kept.
void keep_note_folders(const std::filesystem::path& knowledge_dir, NoteFolderEntries entries);
// Drops everything kept (a space switch).
void forget_note_folders();

// A folder read is kept only when none of its stamps changed within this time
// before the read began: a file rewritten within one timestamp tick, with
// its size, could otherwise look unchanged. Tests shorten it.
void set_note_folder_settle_time(std::chrono::milliseconds settle);
std::chrono::nanoseconds note_folder_settle_time();

// How many note folders were parsed since the process started (for tests
// and benchmarks).
uint64_t note_folders_parsed();
void count_note_folder_parsed();

}  // namespace zarvo
