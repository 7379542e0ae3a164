// The confinement of resolved file references.
#include "file_refs/file_confinement.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/workspace.h"
#include "core/installed_hook.h"
#include "helpers/text_basics.h"
#include "file_refs/asset_url.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Files that hold keys or the whole state, wherever they lie.
constexpr std::array<std::string_view, 4> kRefusedNames{"zarvo-state.json", "auth-state.json", "credential.key",
                                                        "assistant-daemon.token"};

InstalledHook<LocalFileScopeCheck>& installed_scope() {
  // Never destroyed: a check running at exit may still ask for it.
  static auto* hook = new InstalledHook<LocalFileScopeCheck>();
  return *hook;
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
  // The folder a link the person trusted at an app folder of the space leads
  // to is that folder of the workspace while the link is the one trusted.
  for (fs::path& target : trusted_link_targets(state)) folders.push_back(std::move(target));
  return folders;
}

// The real path (links followed as far as the path exists), or the refusal.
Result<fs::path> confined_real_path(AppState& state, const fs::path& path) {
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
  LocalFileScopeCheck scope = installed_scope().current();
  if (scope && scope(real)) return real;
  return Error{kOutsideAllowedFolders, ErrorKind::Refused};
}

}  // namespace

bool real_path_in_workspace(AppState& state, const fs::path& real_path) {
  for (const fs::path& folder : workspace_folders(state)) {
    std::error_code ec;
    const fs::path real_folder = fs::weakly_canonical(folder, ec);
    if ((!ec && real_path == real_folder) || lies_within(real_path, folder)) return true;
  }
  return false;
}

void install_local_file_scope_check(LocalFileScopeCheck check) { installed_scope().install(std::move(check)); }

Result<OpenedFile> open_confined_file(AppState& state, const fs::path& path) {
  const Error refused{kOutsideAllowedFolders, ErrorKind::Refused};
  ZARVO_TRY_ASSIGN(fs::path real, confined_real_path(state, path));
  // The real path judged is the file opened: a link swapped in since on any
  // part of it is not followed.
  ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, open_real_path(real));
  if (!opened) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(real, ec))) return Error{"文件不存在: " + path.string(), ErrorKind::NotFound};
    return refused;
  }
  // And what was opened is judged where it lies now.
  auto judged = confined_real_path(state, opened->real_path);
  if (!judged.ok() || *judged != opened->real_path) return refused;
  return std::move(*opened);
}

Status check_confined_name(AppState& state, const fs::path& path) {
  ZARVO_TRY_STATUS(confined_real_path(state, path));
  return ok_status();
}

Result<fs::path> outside_caller_folder_of(AppState& state, const fs::path& named, const fs::path& real,
                                          const std::vector<fs::path>& extra) {
  const std::string shown = "路径「" + named.string() + "」";
  std::string name = real.filename().string();
  for (std::string_view refused : kRefusedNames)
    if (name == refused) return Error{shown + "是应用的状态、凭据或令牌文件，外部调用不能使用", ErrorKind::Refused};
  std::error_code ec;
  if (!state.store_path.empty()) {
    fs::path data = state.store_path.parent_path();
    if (data.empty()) data = ".";
    if (real == fs::weakly_canonical(data, ec) || lies_within(real, data))
      return Error{shown + "位于应用数据目录中，外部调用不能使用", ErrorKind::Refused};
  }
  for (const fs::path& folder : workspace_folders(state))
    if (lies_within(real, folder)) return folder;
  for (const fs::path& folder : extra)
    if (real == fs::weakly_canonical(folder, ec) || lies_within(real, folder)) return folder;
  return Error{shown + "不在工作区内，外部调用只能使用工作区中的文件", ErrorKind::Refused};
}

Status check_outside_caller_name(AppState& state, const fs::path& path, const std::vector<fs::path>& extra) {
  const std::string shown = "路径「" + path.string() + "」";
  if (path.empty()) return Error{"路径为空，未使用", ErrorKind::Refused};
  std::error_code ec;
  fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec || real.empty()) return Error{shown + "无法解析，未使用", ErrorKind::Refused};
  ZARVO_TRY_STATUS(outside_caller_folder_of(state, path, real, extra));
  return ok_status();
}

Status confine_outside_caller_media(AppState& state, std::string_view address, const std::vector<fs::path>& extra) {
  std::string trimmed = trim_text(address);
  if (trimmed.empty()) return ok_status();
  std::string lower = text_ascii_lower(trimmed);
  for (std::string_view scheme : {"http://", "https://", "data:"})
    if (lower.starts_with(scheme)) return ok_status();
  auto local = asset_url_to_local_path(trimmed);
  if (!local) return ok_status();
  return check_outside_caller_name(state, *local, extra);
}

}  // namespace zarvo
