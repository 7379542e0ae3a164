// Files a caller names, opened once and judged by what was opened: the
// descriptor is what the copy, the upload or the read then uses, so a name
// swapped for a link between the look and the read can lead nowhere else.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"

namespace zarvo {

struct AppState;

// A regular file open for reading.
struct OpenedFile {
  OwnedFd file;
  // Where the opened file lies (its descriptor's own path).
  std::filesystem::path real_path;
  uint64_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// The file `path` leads to, links followed, as the person at the window may
// name it; a folder, a pipe or a device is refused ("不是普通文件: …"), a
// missing file is NotFound.
Result<OpenedFile> open_regular_file(const std::filesystem::path& path);

// The file only where its real path lies beneath one of `folders`: the
// folder is opened and the rest resolved by the kernel beneath it (openat2,
// RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS: a link swapped in since may
// lead only further inside; where openat2 is missing, every component is
// opened without following a link). None where it lies elsewhere or is no
// regular file; an error text where it cannot be looked at.
Result<std::optional<OpenedFile>> open_file_beneath(const std::filesystem::path& path,
                                                    const std::vector<std::filesystem::path>& folders);

// A folder opened once, whose files are then opened beneath it: what its
// name leads to later (a link exchanged for it, or for a folder on the way)
// changes nothing the opening reaches.
struct OpenedFolder {
  OwnedFd folder;  // O_PATH, or read-only where it is listed
  // The name it was opened by, and where it lay when opened.
  std::filesystem::path named;
  std::filesystem::path real_path;
};

// The folder `path` leads to, links followed: only for a folder whose
// opened real path its caller judges (the homes of
// tests/layers/file_door_test.cpp).
Result<OpenedFolder> open_folder(const std::filesystem::path& path);

// The folder `path` leads to, opened once with no link followed on any part
// of the way: the name's real path is resolved now (the links the name
// holds followed, as a person may name a folder) and that real path opened
// component by component without following a link, so a folder on the way
// exchanged for a link since leads nowhere. What it answers is where the
// folder lay when it was opened; every walk of it goes on beneath the
// descriptor. NotFound where nothing is there, InvalidInput where it is no
// folder, Refused where a link took a place on the way meanwhile.
Result<OpenedFolder> open_named_folder(const std::filesystem::path& path);

// The one door for a folder a channel's caller names (a document source to
// register, the window's 添加文件夹 among them). The path is resolved one
// component at a time from "/", each opened without following a link: a
// link met outside the workspace (one the person made, as "~/Dropbox") is
// read and its target resolved in its place, a link met in the workspace
// (where the agent's commands make them, or exchange a folder for one) is
// refused. For a caller outside the window the opened folder is then judged
// as `open_outside_caller_file` judges a file (the workspace or `extra`
// only, never the data folder). The errors of `open_named_folder`.
Result<OpenedFolder> open_caller_named_folder(AppState& state, const std::filesystem::path& path,
                                              const std::vector<std::filesystem::path>& extra = {});

// The file `path` names beneath the opened folder, resolved by the kernel
// beneath that folder's descriptor (openat2 RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS, or every component opened without following a link
// where openat2 is missing): first by `path` below the folder's name (a link
// on the way may lead only further inside), then, for a link naming a place
// inside by its full path, by the real path `path` has below the folder's
// real path. None where it lies elsewhere, leads out on the way or is no
// regular file; an error text where it cannot be looked at.
Result<std::optional<OpenedFile>> open_file_beneath(const std::filesystem::path& path, const OpenedFolder& folder);

// A real path (one a check resolved, with no link left in it) opened with no
// link followed on the way (openat2 RESOLVE_NO_SYMLINKS, or every component
// opened without following one): what the check judged is what is read,
// even when a name on the path was swapped for a link since. None where a
// link is met or it is no regular file; an error text where it cannot be
// looked at.
Result<std::optional<OpenedFile>> open_real_path(const std::filesystem::path& real);

// A path a caller outside the window names, opened as `open_file_beneath`
// under the workspace (the base folder and the active space's root) and
// `extra`, and refused, with the path and the reason in the window's words,
// when what was opened lies elsewhere, in the data folder, or is the store,
// a key, sign-in or token file (the refusals of `check_outside_caller_name`).
Result<OpenedFile> open_outside_caller_file(AppState& state, const std::filesystem::path& path,
                                            const std::vector<std::filesystem::path>& extra = {});

// While one lives, this thread serves a caller outside the window (the
// dispatcher holds one around every channel body another caller asked
// for): `open_caller_named_file` confines what it opens. The body's work
// stays on this thread; what it hands to another thread opens nothing a
// caller named.
class OutsideCallerFiles {
 public:
  explicit OutsideCallerFiles(AppState& state);
  ~OutsideCallerFiles();
  OutsideCallerFiles(const OutsideCallerFiles&) = delete;
  OutsideCallerFiles& operator=(const OutsideCallerFiles&) = delete;

 private:
  AppState* previous_;
};

// Whether this thread serves a caller outside the window now.
bool serving_outside_caller();

// The one door for a local file a channel's caller names (a note's
// pictures, a media item, a copied document, an upload, a file the person
// picks in the window): for a caller outside the window
// `open_outside_caller_file`, for the window `open_window_picked_file`
// (file_refs/picked_file.h: a link of the person's own followed, a link in
// the workspace refused).
Result<OpenedFile> open_caller_named_file(AppState& state, const std::filesystem::path& path,
                                          const std::vector<std::filesystem::path>& extra = {});
// The same where the body holds no state: the window's workspace is the one
// of the channel this thread serves (`WindowCallerFiles`); outside any
// channel body the name is opened as `open_regular_file` opens it.
Result<OpenedFile> open_caller_named_file(const std::filesystem::path& path,
                                          const std::vector<std::filesystem::path>& extra = {});

// While one lives, this thread serves the window (the dispatcher holds one
// around every channel body the window asked for), whose workspace
// `open_caller_named_file` without a state judges links by.
class WindowCallerFiles {
 public:
  explicit WindowCallerFiles(AppState& state);
  ~WindowCallerFiles();
  WindowCallerFiles(const WindowCallerFiles&) = delete;
  WindowCallerFiles& operator=(const WindowCallerFiles&) = delete;

 private:
  AppState* previous_;
};

// A name that leads to the opened file and to nothing else while its
// descriptor stays open: the kernel's own link to it,
// "/proc/<this program's id>/fd/<n>", which no name on the way can be
// swapped into. This program and the child programs it starts (the same
// user) open it; hand it to a child in place of the path that was judged.
std::filesystem::path opened_file_name(const OpenedFile& opened);

// A file a child program (ffmpeg) writes for `target` in a folder the
// agent's commands can change: a new, empty file beside it, made here
// exclusively and never through a link, that the child writes through
// `opened_file_name` (name its format: the name has no extension);
// `place_child_output` then renames it over `target`, which replaces a link
// found there and never writes through one. Removed when not placed.
class ChildOutputFile {
 public:
  static Result<ChildOutputFile> create(const std::filesystem::path& target);
  ChildOutputFile(ChildOutputFile&& other) noexcept;
  ChildOutputFile& operator=(ChildOutputFile&&) = delete;
  ~ChildOutputFile();

  // What the child writes.
  std::filesystem::path name() const;
  // The file's descriptor, handed to a confined child (`helpers/content_tools.h`).
  int descriptor() const { return file_.fd; }
  // The bytes written so far.
  uint64_t size() const;
  // Renamed over the target.
  Status place();

 private:
  ChildOutputFile() = default;
  OwnedFd file_;
  std::filesystem::path temp_;
  std::filesystem::path target_;
};

// The opened file's bytes, from its start; an error past `limit` bytes
// (InvalidInput).
Result<std::string> read_opened_file(const OpenedFile& opened, uint64_t limit);
// The opened file's bytes written to `name` beneath the held folder `dir`
// through a fresh temporary beside it, renamed into place once whole (a link
// there is replaced, never written through).
Status copy_opened_file(const OpenedFile& opened, const HeldFolder& dir, const std::filesystem::path& name);
// The opened file's bytes, from its start, written to the descriptor `to`
// where it stands.
Status copy_opened_into(const OpenedFile& opened, int to);

}  // namespace zarvo
