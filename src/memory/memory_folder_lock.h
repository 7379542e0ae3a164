// One writer lock per memory folder: every read-change-write of a file of
// that folder (the maintenance status, the memory files) runs while holding
// it, so two writers never interleave and no update is lost.
#pragma once

#include <filesystem>
#include <memory>
#include <variant>

#include "core/lock.h"

namespace zarvo {

using MemoryFolderLock = Guarded<std::monostate>;

// The lock of this folder ("memory folder lock 已损坏" when broken); the
// same object for every call with the same path.
std::shared_ptr<MemoryFolderLock> memory_folder_lock(const std::filesystem::path& folder);

}  // namespace zarvo
