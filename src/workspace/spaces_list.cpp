// Listing and creating spaces.
#include "workspace/spaces_list.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "helpers/sqlite_connection.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "memory/memory_change_gate.h"
#include "memory/memory_files.h"
#include "torvane/space_writing_style.h"
#include "torvane/profile_folder.h"
#include "workspace/space_events.h"
#include "workspace/space_folder_removal.h"
#include "records/space_record.h"
#include "workspace/space_store_ops.h"
#include "workspace/workspace_snapshot.h"

namespace zarvo {

Result<Json> list_spaces(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    Json spaces = Json::array();
    for (const auto& space : store_list<SpaceRecord>(store)) spaces.push_back(space_answer_value(space));
    return Json{{"spaces", std::move(spaces)}, {"activeSpaceId", store_active_space_id(store)}};
  });
}

namespace {

// The new space made active: the workspace root at its folders, read into
// the store, its profile and writing-style skill. `kept` is what the space
// left wrote into its folders before the switch.
Status enter_new_space(AppState& state, const std::string& id, const SpaceListsKept& kept) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  ZARVO_TRY_ASSIGN(std::filesystem::path root, refresh_workspace_root(state, settings, id));
  (void)switch_active_space(state, load_workspace_snapshot(state, root), &kept);
  (void)ensure_torvane_profile(state);  // its documents are optional for a new space
  ZARVO_TRY_STATUS(ensure_space_writing_style_skill(state));
  return {};
}

// A space whose making failed or never reached the disk is taken back: its
// record, the switch to it (the space left is read into the store again) and
// its folder.
void take_back_space(AppState& state, const std::string& id, const std::string& left) {
  auto folder = find_space_root(state, id);
  (void)change_store(state, [&](AppStore& store) {
    if (store_active_space_id(store) == id) {
      hand_over_workspace_skills(store, id, left);
      store_active_space_id(store) = left;
    }
    std::erase_if(store_list<SpaceRecord>(store), [&](const SpaceRecord& space) { return space.id == id; });
    return true;
  });
  if (auto settings = read_app_settings(state); settings.ok())
    if (auto root = refresh_workspace_root(state, *settings, left); root.ok())
      (void)switch_active_space(state, load_workspace_snapshot(state, *root));
  if (!folder.ok() || folder->root.empty() || folder->spaces_dir.empty()) return;
  drop_pooled_database_connections(folder->root);
  (void)remove_space_folder(folder->spaces_dir, folder->root);
}

}  // namespace

Result<Json> create_space(AppState& state, std::string_view name, bool send_event) {
  std::string trimmed = trim_text(name);
  if (trimmed.empty()) return Error{"品牌空间名称不能为空"};
  ZARVO_TRY_STATUS(check_text_bound(trimmed, "品牌空间名称"));
  ZARVO_TRY_ASSIGN(std::string left, read_active_space_id(state));
  std::string created_at = now_millis_text();
  // "space-<millis>", never the id of a space made in the same millisecond.
  std::string id = make_id("space");
  // The memory changes under way finish first (written or taken back in
  // the space they were made in); those made meanwhile wait for the new
  // space.
  SpaceLeaving leaving_space(state);
  // What the store alone holds of the space left goes into its folders
  // first, its memory files too when a take-back could not be written to
  // them: a failure creates nothing.
  ZARVO_TRY_ASSIGN(std::filesystem::path leaving, current_space_root(state));
  if (Status memories = write_memory_files_left_behind(state); !memories.ok())
    return Error{"当前空间的记忆未能写入空间目录，未新建空间：" + memories.error()};
  ZARVO_TRY_ASSIGN(SpaceListsKept kept, keep_space_lists_in_folders(state, leaving));
  ZARVO_TRY_ASSIGN(Json answer, insert_space_record(state, id, trimmed, created_at));
  Status made = enter_new_space(state, id, kept);
  if (made.ok()) made = wait_for_store_saved(state, kTypedChangeSaveLimit);
  if (!made.ok()) {
    take_back_space(state, id, left);
    return std::move(made).take_error();
  }
  if (send_event) emit_space_changed(id);
  return answer;
}

}  // namespace zarvo
