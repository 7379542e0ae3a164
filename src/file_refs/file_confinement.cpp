// The confinement of resolved file references.
#include "file_refs/file_confinement.h"

#include <array>
#include <mutex>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/workspace.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Files that hold keys or the whole state, wherever they lie.
constexpr std::array<std::string_view, 3> kRefusedNames{"zarvo-state.json", "auth-state.json", "credential.key"};

std::mutex& scope_mutex() {
  static std::mutex mutex;
  return mutex;
}

LocalFileScopeCheck& installed_scope() {
  static LocalFileScopeCheck check;
  return check;
}

bool lies_within(const fs::path& real, const fs::path& folder) {
  std::error_code ec;
  fs::path real_folder = fs::weakly_canonical(folder, ec);
  if (ec || real_folder.empty()) return false;
  auto inner = real.lexically_relative(real_folder);
  return !inner.empty() && *inner.begin() != "..";
}

std::vector<fs::path> workspace_folders(AppState& state) {
  std::vector<fs::path> folders;
  if (auto settings = read_app_settings(state); settings.ok()) folders.push_back(workspace_base_dir(*settings));
  if (auto root = workspace_root(state); root.ok()) folders.push_back(*root);
  return folders;
}

}  // namespace

void install_local_file_scope_check(LocalFileScopeCheck check) {
  std::lock_guard lock(scope_mutex());
  installed_scope() = std::move(check);
}

Result<fs::path> confine_file_path(AppState& state, const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec || real.empty()) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  std::string name = real.filename().string();
  for (std::string_view refused : kRefusedNames)
    if (name == refused) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  if (!state.store_path.empty()) {
    fs::path store = fs::weakly_canonical(state.store_path, ec);
    if (!ec && store == real) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  }
  for (const fs::path& folder : workspace_folders(state))
    if (lies_within(real, folder)) return real;
  LocalFileScopeCheck scope;
  {
    std::lock_guard lock(scope_mutex());
    scope = installed_scope();
  }
  if (scope && scope(real)) return real;
  return Error{kOutsideAllowedFolders, ErrorKind::Refused};
}

}  // namespace zarvo
