// Pinning the workspace base folder in the settings.
#include "startup_migration/workspace_compatibility.h"

#include <optional>
#include <system_error>
#include <vector>

#include "app_state/settings_keys.h"
#include "app_state/workspace.h"
#include "app_state/workspace_choice.h"
#include "core/paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The folder a relative setting an earlier version stored names. That
// version took it from the folder it was started in: it is looked for in
// the folder this start runs in, then in the home folder (where a start from
// the desktop runs); the first that holds it.
std::optional<fs::path> earlier_relative_folder(const fs::path& relative) {
  std::vector<fs::path> starts;
  std::error_code ec;
  if (fs::path here = fs::current_path(ec); !ec && here.is_absolute()) starts.push_back(here);
  if (fs::path home = home_dir(); home.is_absolute()) starts.push_back(home);
  for (const fs::path& start : starts)
    if (fs::is_directory(start / relative, ec)) return start / relative;
  return std::nullopt;
}

}  // namespace

Status ensure_workspace_compatibility(Json& settings) {
  std::filesystem::path base = workspace_base_dir(settings);
  std::optional<std::string> refused;
  if (is_relative_workspace_setting(base.string())) {
    const std::string text = trim_text(base.string());
    if (auto found = earlier_relative_folder(text)) {
      base = *found;
    } else {
      base = default_workspace_base();
      refused = "工作区文件夹「" + text +
                "」是相对路径，在启动时所在的文件夹和主文件夹里都找不到它，已改用默认工作区 " + base.string() +
                "；可在设置里重新选择工作区文件夹";
    }
  }
  // Pinned as one text for the folder however the setting spells it.
  if (auto kept = workspace_setting_text(base.string()); kept.ok()) base = *kept;
  // A workspace chosen before that holds the home or the app's data is not
  // used: the start goes on in the default one until the person chooses
  // again, and the window says why once.
  if (auto unsafe = workspace_choice_refusal(base)) {
    const std::string was = base.string();
    base = default_workspace_base();
    refused =
        *unsafe + "。这次启动没有使用它，改用了默认工作区 " + base.string() + "；请在 设置 → 工作区目录 里重新选择";
    keep_workspace_start_notice({was, *refused});
  }
  if (!is_default_workspace_base(base)) {
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    if (ec) return Error{io_error_text(ec)};
  }
  if (!settings.is_object()) settings = Json::object();
  settings[settings_key::kWorkspaceDir] = base.string();
  if (refused) return Error{*refused};
  return ok_status();
}

}  // namespace zarvo
