// The layout channels.
#include "commands/manuscripts/layout_channels.h"

#include <sys/stat.h>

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
  // Read beneath the held root: a link in the file's place is refused with
  // the reason, never read.
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  ZARVO_TRY_ASSIGN(std::optional<std::string> text, root.read_file(kLayoutFile, uint64_t{64} << 20));
  if (!text) return Json::object();
  return parse_bounded_json(*text);
}

Result<Json> manuscripts_save_layout(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  if (std::optional<struct stat> there = root.entry(kLayoutFile); there && S_ISLNK(there->st_mode))
    return link_in_place_refusal(root.shown(kLayoutFile));
  ZARVO_TRY_STATUS(root.write_file(kLayoutFile, json_pretty_text(payload)));
  return Json{{"success", true}};
}

}  // namespace zarvo
