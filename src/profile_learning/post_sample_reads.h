// The first post files of a posts folder in name order, each as a sample,
// kept per folder between learning runs: a run parses again only the files
// that changed since the last one. The folder is watched (inotify) once it
// has been listed, so a later run neither lists it again nor looks at the
// files no change was reported for; without a watch (none to be had, the
// folder replaced, the change queue overflowed) the folder is listed and a
// file read again once its stamps changed or, while they have not settled,
// its bytes did. The folder is the one held open beneath the account's, its
// files read beneath it: a post file that is a link, a pipe or past its bound
// is no sample.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "helpers/held_folder.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

// The samples of the first `limit` files (by name) of `posts_folder` with the
// extension "json" that are regular files and parse, in name order.
std::vector<AccountPostSample> first_post_samples(const HeldFolder& posts_folder, size_t limit);

}  // namespace zarvo
