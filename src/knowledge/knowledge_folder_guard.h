// Keeping the knowledge ingest inside its workspace's knowledge folder: its
// folders are made and opened beneath the knowledge folder held (reached
// beneath the held root by the caller), and the lock under which the
// imports of one knowledge folder run one at a time.
#pragma once

#include <filesystem>
#include <mutex>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// Makes the folder `inner` (one or more plain names) beneath the held
// knowledge folder where missing and answers it held: a name the system
// cannot hold is refused as what it is, a path leading out ("..", absolute)
// as outside the allowed folders, and a link on the way with the reason,
// never made through or followed.
Result<HeldFolder> make_knowledge_folder(const HeldFolder& knowledge, const std::filesystem::path& inner);

// Holds the knowledge folder (by its path) for one import: from the
// duplicate search to the announcement, no other import of that folder runs.
std::unique_lock<std::mutex> lock_knowledge_folder(const std::filesystem::path& knowledge_dir);

}  // namespace zarvo
