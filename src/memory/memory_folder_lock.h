// One writer lock per memory folder: every read-change-write of a file of
// that folder (the maintenance status, the memory files) runs while holding
// it, so two writers never interleave and no update is lost. It also keeps
// the memory generation of the copies last written there, so a copy older
// than those is never written over them.
#pragma once

#include <filesystem>
#include <cstdint>
#include <memory>

#include "core/lock.h"

namespace zarvo {

struct MemoryFolderWrites {
  // The memory generation of the memory files written last; 0 before any.
  uint64_t files_generation = 0;
  // A take-back of a change answered as failed could not be written: the
  // files may still hold the change, until a write of copies at least as new
  // as the take-back (`behind_generation`) succeeds. The folder carries the
  // mark of memory/memory_files_mark.h meanwhile, for the next program too.
  bool files_left_behind = false;
  uint64_t behind_generation = 0;
  // The files were written whole by this process and no mark is on them
  // since: a whole write need not look for one.
  bool known_unmarked = false;
};

using MemoryFolderLock = Guarded<MemoryFolderWrites>;

// The lock of this folder ("memory folder lock 已损坏" when broken); the
// same object for every call with the same path.
std::shared_ptr<MemoryFolderLock> memory_folder_lock(const std::filesystem::path& folder);

}  // namespace zarvo
