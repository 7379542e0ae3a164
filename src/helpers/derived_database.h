// Database files the program derives from other data (the knowledge catalog,
// the block search index, the memory index) and can build again: what stands
// at such a name but cannot be opened as one, or what SQLite finds damaged,
// is moved aside as "<name>.corrupt-<ms>" (with its write-ahead log) so a new
// file can be made in its place, and nothing is read from it. The files lie
// beneath a held folder: every look and move goes through its descriptor,
// and a link in place of a file is someone else's, refused with the reason
// and left where it is, never followed or moved.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// Moves aside whatever stands at `file` (one plain name) beneath `folder`
// unless it is a regular file: a folder, a named pipe, a device. Only the
// file type is read, so a pipe or a device never holds the caller. True when
// something was moved; a link there is refused.
Result<bool> set_aside_unopenable_database(const HeldFolder& folder, std::string_view file);

// Moves `file` aside as "<name>.corrupt-<ms>", its "-wal" beside it as
// "<name>.corrupt-<ms>-wal", and removes its "-shm" (an index of the log that
// SQLite makes again). Answers the new name of the file.
Result<std::string> move_database_aside(const HeldFolder& folder, std::string_view file);

}  // namespace zarvo
