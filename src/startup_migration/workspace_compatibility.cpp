// Pinning the workspace base folder in the settings.
#include "startup_migration/workspace_compatibility.h"

#include <system_error>

#include "app_state/settings_keys.h"
#include "app_state/workspace.h"
#include "core/paths.h"

namespace zarvo {

Status ensure_workspace_compatibility(Json& settings) {
  std::filesystem::path base = workspace_base_dir(settings);
  // Pinned as one text for the folder however the setting spells it (a
  // relative one, stored before such were refused, stays as it is).
  if (auto kept = workspace_setting_text(base.string()); kept.ok()) base = *kept;
  if (!is_default_workspace_base(base)) {
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    if (ec) return Error{io_error_text(ec)};
  }
  if (!settings.is_object()) settings = Json::object();
  settings[settings_key::kWorkspaceDir] = base.string();
  return ok_status();
}

}  // namespace zarvo
