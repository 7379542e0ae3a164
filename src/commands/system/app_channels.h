// Bodies of the application's own channels: version, opening paths, links and
// the knowledge import guide, the workspace folder chooser and the clipboard.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

bool is_http_url(const std::string& text);
// Whether a local path may be handed to the system's opener: an existing
// folder, or an existing regular file that is not executable and not a
// desktop entry, inside one of the allowed roots.
Status check_openable_path(const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots);
// The roots the opener may show from: the active space's workspace, the
// workspace base folder, the store's folder and the folders the trusted
// links of the space lead to while they hold.
std::vector<std::filesystem::path> openable_roots(AppState& state);
std::vector<std::filesystem::path> knowledge_guide_candidates(const std::filesystem::path& resource_dir);

Result<Json> app_get_version(AppState& state, const Json& payload);
Result<Json> app_open_path(AppState& state, const Json& payload);
Result<Json> app_open_release_page(AppState& state, const Json& payload);
Result<Json> app_open_knowledge_api_guide(AppState& state, const Json& payload);
Result<Json> settings_pick_workspace_dir(AppState& state, const Json& payload);
// What the start tells the window once about a workspace it did not use
// ({"notice": {"path", "message"}} the first time, then {"notice": null}).
Result<Json> settings_take_workspace_notice(AppState& state, const Json& payload);
Result<Json> clipboard_read_text(AppState& state, const Json& payload);
Result<Json> clipboard_write_html(AppState& state, const Json& payload);

}  // namespace zarvo
