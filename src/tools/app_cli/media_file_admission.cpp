#include "tools/app_cli/media_file_admission.h"

#include <sys/stat.h>

#include <vector>

#include "app_state/workspace.h"
#include "file_refs/file_confinement.h"
#include "helpers/folder_files.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "session/session_attachment_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

bool is_remote_media_reference(std::string_view reference) {
  std::string_view text = trim_view(reference);
  return starts_with(text, "http://") || starts_with(text, "https://") || starts_with(text, "data:");
}

Result<fs::path> admit_local_media_file(AppState& state, std::string_view reference) {
  std::string text = trim_text(reference);
  if (text.empty()) return Error{kOutsideAllowedFolders};
  fs::path path(text);
  if (path.is_relative()) {
    auto root = workspace_root(state);
    if (!root.ok()) return Error{kOutsideAllowedFolders};
    path = *root / path;
  }
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec || real.empty()) return Error{kOutsideAllowedFolders};
  if (check_confined_name(state, real).ok()) return real;
  const AttachmentSearchFolders folders = attachment_search_folders(state);
  for (const fs::path& folder : folders.folders)
    if (lies_strictly_inside(real, folder)) return real;
  for (const auto& [id, file] : folders.registered_files) {
    fs::path chosen = fs::weakly_canonical(file, ec);
    if (!ec && chosen == real) return real;
  }
  return Error{kOutsideAllowedFolders};
}

Result<std::monostate> admit_generation_references(AppState& state, const std::vector<std::string>& references) {
  for (const std::string& reference : references) {
    if (is_remote_media_reference(reference)) continue;
    auto admitted = admit_local_media_file(state, reference);
    // The admitted real path looked at again with no link followed: one put
    // there since counts as no reference file.
    const std::optional<struct stat> info =
        admitted.ok() ? entry_at_real_path(admitted->lexically_normal()) : std::nullopt;
    if (!admitted.ok() || (info && !S_ISREG(info->st_mode)))
      return Error{"reference file is outside the workspace: " + reference};
  }
  return std::monostate{};
}

}  // namespace zarvo
