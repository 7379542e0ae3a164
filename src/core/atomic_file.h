// Whole-file writes that never leave a half-written target: the bytes go to a
// temporary file beside the target, are flushed to disk, and the temporary
// file replaces the target by a rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zarvo {

// Linux's limit on the bytes of one name in a path.
inline constexpr size_t kMaxFileNameBytes = 255;

// A fresh temporary name beside `target`, "<name>.tmp-<pid>-<n>" (the name
// cut on a character boundary so the whole stays within kMaxFileNameBytes):
// no two writers, in this process or another, ever share one, and the pid
// tells start-up whether the writer of a leftover one still lives.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target);

// The pid of the writer a name made by `temporary_path_beside` carries;
// none when `name` is not such a name.
std::optional<long> temporary_name_writer(std::string_view name);

// A download's file in `folder` before it is renamed into place or read and
// removed: ".<stem>.download-<n>.part", n fresh in this process. Start-up
// removes one older than its start in the folders it clears.
std::filesystem::path download_part_in(const std::filesystem::path& folder, std::string_view stem);

// Whether `name` is a name `download_part_in` makes ("…download-<digits>.part";
// a person's own "photo.png.part" does not end so).
bool download_part_name(std::string_view name);

// Writes `bytes` to a fresh temporary file beside `target`, fsyncs it and
// renames it onto `target`. On failure the target is unchanged and the
// temporary file is gone.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, int mode = 0644);

// The same for a file made of `pieces` written one after the other (no
// buffer holds the whole text).
Status write_file_atomic(const std::filesystem::path& target, std::span<const std::string_view> pieces,
                         int mode = 0644);

// While one lives on a thread, `write_file_atomic` puts a new file (nothing
// at its target yet) in place there without flushing it first, and `sync`
// then flushes them all together (also when this ends). A file that
// replaces another is flushed before its rename as always, so nothing a
// file held before is ever at risk.
//
// `Flush::file_system`: one sync of their whole file system. For a writer of
// many new files whose content stays held elsewhere (the store file they
// came from) until it is synced: thousands of flushes become one.
// `Flush::each_file`: each new file is sent on to the disk as soon as it is
// written and kept open; `sync` waits for each one's data and then flushes
// each folder they went into once. For a few dozen files a request adds: it
// waits only for its own files, never for what other programs left unwritten
// on the same file system.
class NewFilesSyncedTogether {
 public:
  enum class Flush { file_system, each_file };
  explicit NewFilesSyncedTogether(Flush flush = Flush::file_system);
  ~NewFilesSyncedTogether();
  NewFilesSyncedTogether(const NewFilesSyncedTogether&) = delete;
  NewFilesSyncedTogether& operator=(const NewFilesSyncedTogether&) = delete;

  // Flushes the new files written since the last sync; ends the batching.
  Status sync();
  // How many new files went in unflushed, for tests.
  size_t deferred() const { return deferred_; }

  // For `write_file_atomic`: the batch of this thread that takes the new
  // file at `target` unflushed (none when none does or the file exists),
  // counting the file.
  static NewFilesSyncedTogether* defer(const std::filesystem::path& target);
  // For `write_file_atomic`: whether the files are kept open for `sync`.
  bool keeps_files() const { return flush_ == Flush::each_file; }
  // For `write_file_atomic`: the open descriptor of a new file put in place
  // (each_file), flushed and closed by `sync`.
  void keep_file(int fd, const std::filesystem::path& target);

 private:
  NewFilesSyncedTogether* previous_;
  Flush flush_;
  std::filesystem::path folder_;
  std::vector<int> kept_;
  std::vector<std::filesystem::path> folders_;
  size_t deferred_ = 0;
  size_t owed_ = 0;
  bool active_ = true;
};

// A whole-file replacement in two steps, for writers that flush several
// files at once and put them in place in a fixed order: `stage` writes and
// flushes the bytes to a fresh temporary file beside the target, `commit`
// renames it onto the target. A staged file not committed is removed when
// this ends, leaving the target as it was.
class StagedReplacement {
 public:
  StagedReplacement() = default;
  ~StagedReplacement();
  StagedReplacement(StagedReplacement&& other) noexcept;
  StagedReplacement& operator=(StagedReplacement&& other) noexcept;
  StagedReplacement(const StagedReplacement&) = delete;
  StagedReplacement& operator=(const StagedReplacement&) = delete;

  static Result<StagedReplacement> stage(const std::filesystem::path& target, std::string_view bytes, int mode = 0644);
  // The rename; on failure the target is unchanged and the temporary file gone.
  Status commit();

 private:
  void discard();
  std::filesystem::path target_;
  std::filesystem::path temporary_;
};

// A path handle of the file at `target` (none when there is none), taken
// before the file is replaced: nothing at the path is opened for reading. A
// replaced file's pages are dropped when its last handle goes, which for a
// file of tens of megabytes costs about as much as writing it; a writer
// holds this across the rename and lets it go once those who wait for the
// write are answered.
class ReplacedFileHold {
 public:
  explicit ReplacedFileHold(const std::filesystem::path& target);
  ~ReplacedFileHold();
  ReplacedFileHold(ReplacedFileHold&& other) noexcept;
  ReplacedFileHold(const ReplacedFileHold&) = delete;
  ReplacedFileHold& operator=(const ReplacedFileHold&) = delete;
  ReplacedFileHold& operator=(ReplacedFileHold&&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes every byte to an open descriptor, retrying interrupted writes.
Status write_all_to_fd(int fd, std::string_view bytes);

// Writes `bytes` (or `pieces`, one after the other) to `path` (created or
// truncated) and flushes it to disk. The blocks of a file of 64 KiB or more
// are reserved first, so a write cut short (a crash before the flush) leaves
// zeros after what was written: for temporary files, renamed once flushed.
// Short pieces are gathered into a buffer of the writing thread's before
// they go to the file, and each few megabytes written are sent on to the
// disk at once, ahead of the flush.
Status write_file_synced(const std::filesystem::path& path, std::string_view bytes, int mode = 0644);
Status write_file_synced(const std::filesystem::path& path, std::span<const std::string_view> pieces, int mode = 0644);

// Flushes the names of the folder's entries (files made or removed in it).
Status sync_folder_entries(const std::filesystem::path& folder);

// The most a whole-file read takes in: no file this program writes (the store
// the largest) comes near it, and a longer one is not read into memory.
inline constexpr uint64_t kMaxReadFileBytes = uint64_t{1} << 30;

// Reads a whole regular file, or the regular file a link leads to. Anything
// else (a named pipe, a device, a folder) is refused without waiting for it
// ("<path> is not a regular file"), and so is a file longer than `max_bytes`
// ("<path> is larger than <max_bytes> bytes").
Result<std::string> read_file_text(const std::filesystem::path& path, uint64_t max_bytes = kMaxReadFileBytes);

// Moves an unreadable file aside as "<name>.corrupt-<millis>" so that nothing
// overwrites it; returns the new path.
Result<std::filesystem::path> move_aside_corrupt(const std::filesystem::path& path);

}  // namespace zarvo
