// The knowledge folder's folders made beneath it held, and its import lock.
#include "knowledge/knowledge_folder_guard.h"

#include <cerrno>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "helpers/path_lock.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<HeldFolder> make_knowledge_folder(const HeldFolder& knowledge, const fs::path& inner) {
  // A name the system cannot hold is refused as what it is, before a look
  // beneath the folder would answer it otherwise.
  for (const fs::path& part : inner)
    if (part.native().size() > kMaxFileNameBytes) return Error{errno_error_text(ENAMETOOLONG)};
  if (inner.empty() || inner == "." || !is_beneath_path(inner))
    return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  // Judged on the folder held, not on real paths: every part is opened (and
  // made) beneath the one before it with no link followed, so a link in
  // place of the knowledge folder or of a folder inside leads nowhere.
  return knowledge.folder(inner, true);
}

std::unique_lock<std::mutex> lock_knowledge_folder(const fs::path& knowledge_dir) { return lock_path(knowledge_dir); }

}  // namespace zarvo
