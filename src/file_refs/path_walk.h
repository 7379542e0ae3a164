// A path the person or a caller names, walked from "/" one part at a time,
// each part opened relative to the folder before it with no link followed
// blindly: a link met is handed to the caller's rule, which refuses it (a
// link where the agent's commands write may have been put there a moment
// ago) or lets it be followed as the kernel would. What the walk ends on is
// held by its descriptor (O_PATH), with the real path it was reached by, so
// the caller opens that and never the name again.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "helpers/owned_fd.h"

namespace zarvo {

// What a walk stopped on.
struct WalkedPath {
  OwnedFd at;                  // O_PATH: the last part, or the folder the path ends in
  std::filesystem::path real;  // the real path it was reached by
  struct stat info {};         // what it is
};

// The rule for a link met at `link` (its real place) in the folder whose
// real path is `folder`, `link_fd` the link itself (O_PATH): an error
// refuses it, none follows it.
using WalkLinkRule = std::function<std::optional<Error>(const std::filesystem::path& folder,
                                                        const std::filesystem::path& link, int link_fd)>;

// The texts a walk answers with, in the words of what is opened ("文件「…」").
struct WalkTexts {
  std::string shown;        // how the path is named in an error
  Error missing;            // a part that is not there
  Error not_folder_on_way;  // a part that is no folder with more of the path after it
};

// `absolute` walked from "/" under `at_link`; more than 40 links is refused,
// as the kernel bounds them.
Result<WalkedPath> walk_named_path(const std::filesystem::path& absolute, const WalkTexts& texts,
                                   const WalkLinkRule& at_link);

}  // namespace zarvo
