// The knowledge folder's confinement test and import lock.
#include "knowledge/knowledge_folder_guard.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"
#include "helpers/path_containment.h"
#include "helpers/path_lock.h"

namespace zarvo {

namespace fs = std::filesystem;

Status confine_to_knowledge_dir(const fs::path& path, const fs::path& knowledge_dir) {
  if (!lies_strictly_inside(path, knowledge_dir)) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  return Status{};
}

Result<fs::path> make_knowledge_folder(const fs::path& folder, const fs::path& knowledge_dir) {
  // A name the system cannot hold is refused as what it is, before the
  // confinement test (whose real path it would fail) calls it outside.
  if (folder.filename().native().size() > kMaxFileNameBytes) return Error{errno_error_text(ENAMETOOLONG)};
  const fs::path inner = folder.lexically_normal().lexically_relative(knowledge_dir.lexically_normal());
  if (inner.empty() || inner == "." || !is_beneath_path(inner))
    return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  // The folders are made beneath the knowledge folder opened (the app's own
  // folder of the workspace, reached beneath the held root by its caller): a
  // link on the way is refused with the reason, never made through.
  OwnedFd opened(::open(knowledge_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.fd < 0) return Error{errno_error_text(errno)};
  const HeldFolder knowledge = HeldFolder::adopt(std::move(opened), knowledge_dir);
  ZARVO_TRY_STATUS(knowledge.make_folders(inner));
  // Made, then checked again: a link planted on the way must not lead out.
  ZARVO_TRY_STATUS(confine_to_knowledge_dir(folder, knowledge_dir));
  return folder;
}

std::unique_lock<std::mutex> lock_knowledge_folder(const fs::path& knowledge_dir) { return lock_path(knowledge_dir); }

}  // namespace zarvo
