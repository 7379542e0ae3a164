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

// A lock file taken for this process: flock, its holder's note inside (the
// pid on the first line).
struct ProcessLockFile {
  int fd = -1;          // open (closed on exec) while this process holds it
  bool opened = false;  // the file could be opened (else `error` is the open's)
  int error = 0;        // EWOULDBLOCK while another process holds it
  std::string holder;   // what that process wrote, when it did
};

// Opens `path` (made 0600, never through a link) and takes its lock,
// waiting out a holder that is gone but whose children still hold it; once
// taken, `note` replaces what the file held.
ProcessLockFile take_process_lock_file(const std::filesystem::path& path, const std::string& note);
// The same for a lock file its caller opened (`fd`, or -1 with errno the
// open's): the descriptor is this one's to keep or close.
ProcessLockFile take_process_lock_fd(int fd, const std::string& note);

// The pid on the first line of a holder's note (empty when none).
std::string lock_holder_pid(const std::string& holder);

// "zarvo.lock" in the data folder.
std::filesystem::path home_lock_path(const std::filesystem::path& data_dir);

// Takes the data folder's lock for the rest of the process (its descriptor
// stays open, closed on exec, so no child holds it on). When another
// process holds it: the Chinese text that names that process, for the
// person who started this one.
Status take_home_lock(const std::filesystem::path& data_dir);

}  // namespace zarvo
