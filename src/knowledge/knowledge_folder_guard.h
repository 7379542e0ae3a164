// Keeping the knowledge ingest inside its workspace's knowledge folder: the
// real-path test every write and removal passes, and the lock under which
// the imports of one knowledge folder run one at a time.
#pragma once

#include <filesystem>
#include <mutex>

#include "core/result.h"
#include "helpers/path_containment.h"

namespace zarvo {

// Nothing when `path` lies strictly inside `knowledge_dir`; else the refusal
// "路径超出允许的目录".
Status confine_to_knowledge_dir(const std::filesystem::path& path, const std::filesystem::path& knowledge_dir);

// Makes `folder` (and its parents) inside `knowledge_dir`, beneath that
// folder opened: a name the system cannot hold is refused as what it is, a
// link on the way is refused with the reason and never made through, and the
// folder made is tested again.
Result<std::filesystem::path> make_knowledge_folder(const std::filesystem::path& folder,
                                                    const std::filesystem::path& knowledge_dir);

// Holds the knowledge folder (by its real path) for one import: from the
// duplicate search to the announcement, no other import of that folder runs.
std::unique_lock<std::mutex> lock_knowledge_folder(const std::filesystem::path& knowledge_dir);

}  // namespace zarvo
