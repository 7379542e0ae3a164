// A folder the app holds open, and everything beneath it reached through
// that descriptor: each part of a path below it is opened relative to the
// folder before it with no link followed, files are written through a fresh
// temporary beside them and renamed into place, folders are made with
// mkdirat, moved with renameat2 between held folders and removed by walking
// descriptors with unlinkat. A link anywhere on the way, the last name
// included, is refused with a reason the person can act on, never followed,
// so a folder of the workspace exchanged for a link by the agent's commands
// leads nowhere else, for writes and removals as for reads.
//
// Paths handed to it are relative to the held folder ("skills/x/SKILL.md"),
// with no "..", no empty part and no leading "/". The held folder's own path
// (`path()`) is only what it is known by: for messages, records and a child's
// view, never opened again by that name.
//
// A space's root may carry the links its person trusted at its app folders
// (`with_link_trust`): such a link, one part beneath the root and nowhere
// deeper, is followed while it and its folder are the ones trusted.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/folder_beneath.h"
#include "helpers/owned_fd.h"
#include "helpers/trusted_folder_link.h"

namespace zarvo {

class HeldFolder {
 public:
  // Holds nothing: every operation answers an error.
  HeldFolder() = default;

  // The folder at the absolute real path `real`, every component opened from
  // "/" with no link followed (a chosen workspace is stored by its real path).
  static Result<HeldFolder> open_real(const std::filesystem::path& real);
  // A folder already opened (O_DIRECTORY) and the path it is known by.
  static HeldFolder adopt(OwnedFd folder, std::filesystem::path known_as);

  bool held() const { return fd_ != nullptr && fd_->fd >= 0; }
  // The descriptor, for the *at calls of a caller beneath it (kept open while
  // any copy of this holder lives).
  int fd() const { return held() ? fd_->fd : -1; }
  const std::filesystem::path& path() const { return path_; }
  // This root with the links its person trusted at its app folders: the
  // folders beneath it opened through one of them while the link and its
  // target are the ones recorded (the folders opened beneath carry none).
  HeldFolder with_link_trust(std::shared_ptr<const FolderLinkTrust> trust) const;
  // `path() / inner`, for messages and records only.
  std::filesystem::path shown(const std::filesystem::path& inner) const;

  // The folder `inner` beneath this one (this one for an empty path); with
  // `make`, the missing folders on the way are made (0755).
  Result<HeldFolder> folder(const std::filesystem::path& inner, bool make = false) const;
  // The folders on the way to `inner` made where missing (0755; `mode` for
  // the folders it makes).
  Status make_folders(const std::filesystem::path& inner, int mode = 0755) const;
  // The folder `inner` made, its parent already there: true when made, false
  // when a folder was there already; a link or a file there is refused.
  Result<bool> make_folder(const std::filesystem::path& inner, int mode = 0755) const;

  // What lies at `inner`, a link as itself (a root's trusted one as its
  // folder); none when nothing is there (or a folder on the way is missing).
  std::optional<struct stat> entry(const std::filesystem::path& inner) const;
  bool is_folder(const std::filesystem::path& inner) const;
  bool is_file(const std::filesystem::path& inner) const;
  // The entries of the folder `inner` (not "." and ".."), links as links.
  Result<std::vector<FolderEntry>> entries(const std::filesystem::path& inner = {}) const;

  // The regular file `inner`; none when it is missing; a link or another kind
  // of file is refused; an error past `limit` bytes.
  Result<std::optional<std::string>> read_file(const std::filesystem::path& inner, uint64_t limit) const;
  // `bytes` written to `inner` through a fresh temporary beside it, flushed
  // and renamed over it (a link there is replaced, never written through);
  // with `make_parents`, the folders on the way are made.
  Status write_file(const std::filesystem::path& inner, std::string_view bytes, int mode = 0644,
                    bool make_parents = true) const;
  // `inner` opened with `flags` (O_NOFOLLOW and O_CLOEXEC always added; with
  // O_CREAT, `mode`); the folders on the way must be there.
  Result<OwnedFd> open_file(const std::filesystem::path& inner, int flags, int mode = 0644) const;

  // `from` (beneath this folder) renamed to `to` beneath `target`'s folder;
  // with `replace`, an entry at `to` is replaced (a folder only by an empty
  // one, as rename(2)); without, the move fails when something is there.
  Status move(const std::filesystem::path& from, const HeldFolder& target, const std::filesystem::path& to,
              bool replace = false) const;
  // The same within this folder.
  Status rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace = false) const;
  // `a` and `b` exchanged in one step (both must be there).
  Status exchange(const std::filesystem::path& a, const std::filesystem::path& b) const;
  // `inner` removed: a file or a link itself, a folder with all it holds, no
  // link inside followed. Nothing there is success.
  Status remove(const std::filesystem::path& inner) const;

 private:
  // The folder holding the last part of `inner` and that last name.
  Result<std::pair<HeldFolder, std::string>> parent_of(const std::filesystem::path& inner, bool make) const;
  // The record of the link trusted at the app folder `name`, if any.
  const TrustedFolderLink* trusted_link_named(const std::string& name) const;

  std::shared_ptr<OwnedFd> fd_;
  std::filesystem::path path_;
  std::shared_ptr<const FolderLinkTrust> trust_;
};

// Whether `inner` is a path a held folder takes: relative, no "..", no "."
// or empty part beyond a trailing separator.
bool is_beneath_path(const std::filesystem::path& inner);

// The refusal for a link found at `shown` where the app expects its own
// folder or file: it names the place and says what to do.
Error link_in_place_refusal(const std::filesystem::path& shown);

}  // namespace zarvo
