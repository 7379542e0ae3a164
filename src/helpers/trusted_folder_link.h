// A link of the person's own in place of one of the app's folders directly
// beneath a space's root (a "manuscripts" kept in another synced folder),
// trusted by the person at the window: what the link and the folder it led
// to were then (each one's device and inode), and the opening of that one
// link for as long as both are unchanged. Anything else at the name, a link
// replaced by another to the same place or a folder swapped in at the
// target, is refused with which of the two changed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/owned_fd.h"
#include "records/record.h"

namespace zarvo {

struct TrustedFolderLink {
  // The space's root the link lies in, and the app folder's name there.
  std::string root;
  std::string name;
  // Where the link led when it was trusted, as an absolute path.
  std::string target;
  uint64_t link_device = 0;
  uint64_t link_inode = 0;
  uint64_t target_device = 0;
  uint64_t target_inode = 0;
  std::string trusted_at;

  bool operator==(const TrustedFolderLink&) const = default;

  static constexpr std::string_view record_name = "TrustedFolderLink";
  template <class Self = TrustedFolderLink>
  static constexpr auto record_fields() {
    return std::tuple{
        field("root", &Self::root),
        field("name", &Self::name),
        field("target", &Self::target),
        field("linkDevice", &Self::link_device),
        field("linkInode", &Self::link_inode),
        field("targetDevice", &Self::target_device),
        field("targetInode", &Self::target_inode),
        field("trustedAt", &Self::trusted_at),
    };
  }
};

extern template struct Codec<TrustedFolderLink>;

// The links trusted beneath one root, and the folders a trusted link may
// never lead into or hold (the workspace, the app's data folder with the
// command environments): what the agent's commands can write stays theirs.
struct FolderLinkTrust {
  std::vector<TrustedFolderLink> links;
  std::vector<std::filesystem::path> kept_from;
};

// Whether `name` is an app folder's name a person may trust a link at: one
// plain name, not the app's own ".zarvo" nor any other hidden name.
bool is_trustable_folder_link_name(std::string_view name);

// Where the link at `name` in the opened root `root_fd` (known as `root`)
// says it leads, as an absolute path folded by its text (a relative one is
// read from the root, where the link lies).
Result<std::filesystem::path> folder_link_target(int root_fd, const std::filesystem::path& root,
                                                 const std::string& name);

// The link at `name` in the opened root `root_fd` (known as `root`) judged
// as it would be trusted now: the link's own device and inode, where it
// leads and that folder's, opened from "/" with no further link followed.
// A name that is no link, a link to anything but a folder, or one that
// leads into or around a folder of `kept_from` is refused with its reason.
Result<TrustedFolderLink> judge_folder_link(int root_fd, const std::filesystem::path& root, const std::string& name,
                                            const std::vector<std::filesystem::path>& kept_from);

// What names the link and the folder it leads to as `record` judged them:
// the link's and the target's device and inode and the target's path. The
// window shows a link with this and hands it back with the trust, so the
// trust records only the link the person was shown.
std::string folder_link_identity(const TrustedFolderLink& record);

// The folder the trusted link `record` at `name` leads to, opened: the link
// read once, its target opened from "/" with no link followed, then the
// opened folder's and the link's device and inode compared with the record.
// Any difference, or a target that now lies where `kept_from` keeps it
// from, is refused saying what changed.
Result<OwnedFd> open_trusted_folder_link(int root_fd, const std::filesystem::path& root, const std::string& name,
                                         const TrustedFolderLink& record,
                                         const std::vector<std::filesystem::path>& kept_from);

}  // namespace zarvo
