// One program per data folder: two programs on one home would each write
// their own whole store over the other's. The program takes "zarvo.lock" in
// the data folder before it reads anything there and holds it for its whole
// life; the kernel lets it go however the program ends (kill -9 included),
// so a lock is never left behind. The file names the holder's process id.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace zarvo {

// "zarvo.lock" in the data folder.
std::filesystem::path home_lock_path(const std::filesystem::path& data_dir);

// Takes the data folder's lock for the rest of the process (its descriptor
// stays open, closed on exec, so no child holds it on). When another
// process holds it: the Chinese text that names that process, for the
// person who started this one.
Status take_home_lock(const std::filesystem::path& data_dir);

}  // namespace zarvo
