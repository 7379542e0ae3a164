// Sessions taken out of the store for good or into the archive, per store
// file: a save whose copy of the store was taken before such a removal must
// not write the session's file or live index entry again (the delete or the
// archive has moved on from them). Each removal gets the next epoch; a copy
// carries the epoch of the last removal it saw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zarvo {

// Notes the removal and answers its epoch. Called under the store lock, so
// copies and removals are ordered.
uint64_t note_session_removed(const std::filesystem::path& store_path, const std::string& session_id);

// True when the session was removed after a copy that carries `epoch`.
bool session_removed_after(const std::filesystem::path& store_path, const std::string& session_id, uint64_t epoch);

}  // namespace zarvo
