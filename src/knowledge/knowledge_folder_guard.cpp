// The knowledge folder's confinement test and import lock.
#include "knowledge/knowledge_folder_guard.h"

#include "file_refs/file_confinement.h"
#include "helpers/path_containment.h"
#include "helpers/path_lock.h"

namespace zarvo {

namespace fs = std::filesystem;

Status confine_to_knowledge_dir(const fs::path& path, const fs::path& knowledge_dir) {
  if (!lies_strictly_inside(path, knowledge_dir)) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  return Status{};
}

std::unique_lock<std::mutex> lock_knowledge_folder(const fs::path& knowledge_dir) { return lock_path(knowledge_dir); }

}  // namespace zarvo
