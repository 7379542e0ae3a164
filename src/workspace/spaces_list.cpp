// Listing and creating spaces.
#include "workspace/spaces_list.h"

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "torvane/space_writing_style.h"
#include "torvane/profile_folder.h"
#include "workspace/space_events.h"
#include "records/space_record.h"
#include "workspace/space_store_ops.h"
#include "workspace/workspace_snapshot.h"

namespace zarvo {

Result<Json> list_spaces(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    Json spaces = Json::array();
    for (const auto& space : store_list<SpaceRecord>(store)) spaces.push_back(record_to_value(space));
    return Json{{"spaces", std::move(spaces)}, {"activeSpaceId", store_active_space_id(store)}};
  });
}

Result<Json> create_space(AppState& state, std::string_view name, bool send_event) {
  std::string trimmed = trim_text(name);
  if (trimmed.empty()) return Error{"品牌空间名称不能为空"};
  std::string created_at = now_millis_text();
  // "space-<millis>", never the id of a space made in the same millisecond.
  std::string id = make_id("space");
  // What the store alone holds of the space left goes into its folders
  // first: a failure creates nothing.
  ZARVO_TRY_ASSIGN(std::filesystem::path leaving, current_space_root(state));
  ZARVO_TRY_ASSIGN(SpaceListsKept kept, keep_space_lists_in_folders(state, leaving));
  ZARVO_TRY_ASSIGN(Json answer, insert_space_record(state, id, trimmed, created_at));
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  ZARVO_TRY_ASSIGN(std::filesystem::path root, refresh_workspace_root(state, settings, id));
  (void)switch_active_space(state, load_workspace_snapshot(root), &kept);
  (void)ensure_torvane_profile(state);  // its documents are optional for a new space
  ZARVO_TRY_STATUS(ensure_space_writing_style_skill(state));
  if (send_event) emit_space_changed(id);
  return answer;
}

}  // namespace zarvo
