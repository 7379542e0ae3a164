// The layout channels.
#include "commands/manuscripts/layout_channels.h"

#include <system_error>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "json/json_parse.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLayoutFile = "manuscript-layouts.json";

}  // namespace

Result<Json> manuscripts_get_layout(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  const fs::path file = root / kLayoutFile;
  std::error_code ec;
  if (!fs::exists(fs::status(file, ec))) return Json::object();
  ZARVO_TRY_ASSIGN(std::string text, read_file_text(file, uint64_t{64} << 20));
  return parse_bounded_json(text);
}

Result<Json> manuscripts_save_layout(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  ZARVO_TRY_STATUS(save_json_file(root / kLayoutFile, payload));
  return Json{{"success", true}};
}

}  // namespace zarvo
