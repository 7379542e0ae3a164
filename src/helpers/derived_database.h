// Database files the program derives from other data (the knowledge catalog,
// the block search index, the memory index) and can build again: what stands
// at such a path but cannot be opened as one, or what SQLite finds damaged,
// is moved aside as "<name>.corrupt-<ms>" (with its write-ahead log) so a new
// file can be made in its place, and nothing is read from it.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace zarvo {

// Moves aside whatever stands at `path` unless it is a regular file or a link
// to one: a folder, a named pipe, a device, a link to one of them or a
// dangling link (which SQLite would follow to make a file elsewhere). Only the
// file type is read, so a pipe or a device never holds the caller. True when
// something was moved. For a name beneath a held folder
// (`database_file_beneath`) a link there is refused with the reason and left
// in place; the moves go through the folder's descriptor.
Result<bool> set_aside_unopenable_database(const std::filesystem::path& path);

// Moves the file aside as "<name>.corrupt-<ms>", its "-wal" beside it as
// "<name>.corrupt-<ms>-wal", and removes its "-shm" (an index of the log that
// SQLite makes again). Answers the new path of the file.
Result<std::filesystem::path> move_database_aside(const std::filesystem::path& path);

}  // namespace zarvo
