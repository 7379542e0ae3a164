// The knowledge folder's confinement test and import lock.
#include "knowledge/knowledge_folder_guard.h"

#include <cerrno>
#include <system_error>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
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
  ZARVO_TRY_STATUS(confine_to_knowledge_dir(folder, knowledge_dir));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error{ec.message()};
  // Made, then checked again: a link planted on the way must not lead out.
  ZARVO_TRY_STATUS(confine_to_knowledge_dir(folder, knowledge_dir));
  return folder;
}

std::unique_lock<std::mutex> lock_knowledge_folder(const fs::path& knowledge_dir) { return lock_path(knowledge_dir); }

}  // namespace zarvo
