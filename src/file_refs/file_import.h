// Bringing the user's files into workspace folders held open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// Copies the file open for reading `source_fd`, named after `name_from`
// (a name that is not valid UTF-8 becomes "imported-<millis>"), into the
// folder held open `dir` (the workspace's import folders) as
// "<millis>-<name>". A name already there is never overwritten: the time
// stamp moves on until a free name is claimed exclusively; the copy is
// written into a fresh temporary beside it and renamed over the claim, never
// through a link. Answers the path `dir` is known by joined with the name.
Result<std::filesystem::path> import_file_data_into_folder(int source_fd, const std::filesystem::path& name_from,
                                                           const HeldFolder& dir);

// The bytes of the open file `source_fd`, from its start, written into a
// fresh temporary beside `name` in the held folder `dir`, synced and renamed
// over `name` (a link there is replaced, never written through; the folders
// on the way must be there).
Status copy_descriptor_into_folder(int source_fd, const HeldFolder& dir, const std::filesystem::path& name);

// The bytes of the open file `source_fd`, from its start, written (and,
// unless `synced` is false, synced: a scratch copy need not wait for the
// disk) into a new entry `name` of the held folder `dir` (the folders on the
// way must be there): never one already there, never through a link.
Status copy_descriptor_into_new_entry(int source_fd, const HeldFolder& dir, const std::filesystem::path& name,
                                      bool synced = true);

// `bytes` as a new file in the held folder `dir` under the first free name
// of `name_of(0)`, `name_of(1)`, … (at most 1,000 tries; each one plain
// name): the name claimed exclusively, the bytes put in through a temporary
// beside it and a rename, the claim removed again when that write fails.
// Nothing is ever written over, nor through a link. Answers the name.
Result<std::string> write_new_file_in(const HeldFolder& dir, const std::function<std::string(int attempt)>& name_of,
                                      std::string_view bytes);

}  // namespace zarvo
