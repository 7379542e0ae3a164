// Recorded folders of the knowledge base reached beneath the held folder.
#include "knowledge/held_knowledge_paths.h"

#include "core/atomic_file.h"
#include "file_refs/file_confinement.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<fs::path> recorded_path_beneath(const HeldFolder& within, const fs::path& recorded) {
  if (recorded.empty() || !recorded.is_absolute()) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  const fs::path inner = recorded.lexically_normal().lexically_relative(within.path().lexically_normal());
  if (inner.empty() || inner == "." || !is_beneath_path(inner))
    return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  return inner;
}

}  // namespace zarvo
