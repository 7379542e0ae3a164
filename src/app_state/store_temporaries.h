// The temporary files a killed run leaves beside the store and its session
// files: a write cut off between its temporary file and the rename.
#pragma once

#include <cstddef>
#include <filesystem>

namespace zarvo {

// Removes, from the store's folder and its session folders, the temporary
// files no live writer uses: those named for a process that no longer runs,
// and those of the older fixed names ("<name>.tmp", "<name>.tmp.<n>") last
// changed before this call. Links and what is not a regular file of this
// user are left alone. Answers how many went; for start-up, before the store
// is read.
size_t remove_stale_store_temporaries(const std::filesystem::path& store_path);

}  // namespace zarvo
