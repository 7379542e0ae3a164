// The spaces channels: listing, creating, renaming, switching and deleting
// spaces, and the onboarding flag. Each step takes the lock it needs and
// releases it before the next, so folders are read and deleted without the
// store lock held.
#include "commands/spaces/spaces_channels.h"

#include <optional>
#include <string>

#include "app_state/store_save.h"
#include "app_state/store_undo.h"
#include "app_state/workspace.h"
#include "app_state/workspace_lock.h"
#include "helpers/request_payload.h"
#include "helpers/sqlite_connection.h"
#include "memory/memory_change_gate.h"
#include "memory/memory_files.h"
#include "records/space_record.h"
#include "skills/skill_catalog.h"
#include "skills/skill_catalog_turn.h"
#include "torvane/space_writing_style.h"
#include "workspace/space_events.h"
#include "workspace/space_folder_removal.h"
#include "workspace/space_ids.h"
#include "workspace/space_store_ops.h"
#include "workspace/spaces_list.h"
#include "workspace/workspace_snapshot.h"

namespace zarvo {

namespace {

struct SpaceCreateRequest {
  std::optional<std::string> name;
  std::optional<std::string> brand_name;
  static constexpr std::string_view record_name = "SpaceCreateRequest";
  template <class Self = SpaceCreateRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("name", &Self::name), field("brandName", &Self::brand_name)};
  }
};

struct SpaceRenameRequest {
  std::optional<std::string> id;
  std::optional<std::string> name;
  static constexpr std::string_view record_name = "SpaceRenameRequest";
  template <class Self = SpaceRenameRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id), field("name", &Self::name)};
  }
};

struct SpaceSwitchRequest {
  std::optional<std::string> space_id;
  static constexpr std::string_view record_name = "SpaceSwitchRequest";
  template <class Self = SpaceSwitchRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("spaceId", &Self::space_id)};
  }
};

struct SpaceDeleteRequest {
  std::optional<std::string> id;
  static constexpr std::string_view record_name = "SpaceDeleteRequest";
  template <class Self = SpaceDeleteRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("id", &Self::id)};
  }
};

struct SpaceOnboardingRequest {
  std::optional<bool> open;
  static constexpr std::string_view record_name = "SpaceOnboardingRequest";
  template <class Self = SpaceOnboardingRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("open", &Self::open)};
  }
};

Json refusal(std::string_view error) { return Json{{"success", false}, {"error", error}}; }

// Switch and delete take a bare JSON text before the object's key.
template <class Request>
std::optional<std::string> id_from_payload(const Json& payload, std::optional<std::string> Request::*key) {
  if (auto text = json_self_text(payload)) return text;
  return read_lenient_payload<Request>(payload).*key;
}

std::optional<std::string> answer_active_id(const Json& answer) {
  auto it = answer.find("activeSpaceId");
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The active space's folders read into the store; a failed apply is ignored.
// Given what the space left had kept in its folders, a change made since is
// written there too.
Status reload_current_space(AppState& state, const SpaceListsKept* kept = nullptr) {
  ZARVO_TRY_ASSIGN(std::filesystem::path root, current_space_root(state));
  (void)switch_active_space(state, load_workspace_snapshot(state, root), kept);
  return Status();
}

// The workspace root cache follows the active space, whose writing-style
// skill is then checked.
Status point_workspace_at(AppState& state, const std::string& space_id) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  ZARVO_TRY_STATUS(refresh_workspace_root(state, settings, space_id));
  ZARVO_TRY_ASSIGN(bool wrote, ensure_space_writing_style_skill(state));
  // The skills the space kept are read against its folders now (a write of
  // the writing-style skill already did).
  if (!wrote) (void)load_skill_catalog(state);
  return Status();
}

}  // namespace

Result<Json> spaces_list(AppState& state, const Json&) { return list_spaces(state); }

Result<Json> spaces_create(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<SpaceCreateRequest>(payload);
  std::optional<std::string> name = request.name ? request.name : request.brand_name;
  if (!name) return Error{"品牌空间名称不能为空"};
  // The space made is entered: its hand-over of the workspace skills waits
  // for a catalog load under way, and the next waits for it.
  SkillCatalogTurn turn;
  return create_space(state, *name, true);
}

Result<Json> spaces_rename(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<SpaceRenameRequest>(payload);
  if (!request.id) return refusal("缺少空间 id");
  if (!is_safe_space_id(*request.id)) return refusal(kInvalidSpaceIdText);
  if (!request.name) return refusal("空间名称不能为空");
  std::optional<SpaceRecord> before = copy_held_record<SpaceRecord>(state, *request.id);
  ZARVO_TRY_ASSIGN(Json answer, rename_space_record(state, *request.id, *request.name));
  // A name whose write failed is put back.
  ZARVO_TRY_STATUS(saved_or_put_back(state, before));
  auto active = answer_active_id(answer);
  if (answer.value("renamedActiveSpace", false) && active) {
    const Json& name = answer["space"]["name"];
    emit_space_renamed(*active, name.is_string() ? name.get<std::string>() : *active);
  }
  return answer;
}

Result<Json> spaces_switch(AppState& state, const Json& payload) {
  auto id = id_from_payload<SpaceSwitchRequest>(payload, &SpaceSwitchRequest::space_id);
  if (!id) return refusal("缺少空间 id");
  if (!is_safe_space_id(*id)) return refusal(kInvalidSpaceIdText);
  // From the hand-over of the workspace skills to the switch's own catalog
  // load, no other load (an install's, a listing's) reads the list between.
  // Taken before the space is left, as a space's making takes it: one order
  // of the two for every change of space.
  SkillCatalogTurn turn;
  // The memory changes under way finish first (written or taken back in
  // the space they were made in); those made meanwhile wait for the switch.
  SpaceLeaving leaving_space(state);
  // A space whose folder another program uses is not opened: refused
  // before anything is read or written.
  const bool claimed = copy_held_record<SpaceRecord>(state, *id).has_value();
  if (claimed) ZARVO_TRY_STATUS(claim_space_root(state, *id));
  // What the store alone holds of the space left goes into its folders
  // first: a failure switches nothing.
  ZARVO_TRY_ASSIGN(std::filesystem::path leaving, current_space_root(state));
  // A switch that ends here lets go of the folder it took: the program
  // stays in the space it was in.
  auto stay = [&] {
    if (claimed) keep_only_workspace_root(leaving);
  };
  if (Status memories = write_memory_files_left_behind(state); !memories.ok()) {
    stay();
    return Error{"当前空间的记忆未能写入空间目录，未切换空间：" + memories.error()};
  }
  auto kept_lists = keep_space_lists_in_folders(state, leaving);
  if (!kept_lists.ok()) {
    stay();
    return std::move(kept_lists).take_error();
  }
  const SpaceListsKept kept = std::move(kept_lists).value();
  if (!claimed) {
    // An unknown id switches nothing and reads the current space's folders
    // again.
    stay();
    ZARVO_TRY_ASSIGN(Json answer, set_active_space(state, *id));
    ZARVO_TRY_STATUS(reload_current_space(state, &kept));
    return answer;
  }
  // The space entered is read before the switch, which puts it into the
  // store with the active id in one section.
  ZARVO_TRY_ASSIGN(std::string left, read_active_space_id(state));
  auto settings = read_app_settings(state);
  if (!settings.ok()) {
    stay();
    return std::move(settings).take_error();
  }
  auto entered = active_space_workspace_root(*settings, *id);
  if (!entered.ok()) {
    stay();
    return std::move(entered).take_error();
  }
  auto switched = set_active_space(state, *id, load_workspace_snapshot(state, *entered), &kept);
  if (!switched.ok() || answer_active_id(*switched) != *id) {
    stay();
    return switched;
  }
  // Answered once the switch is on the disk. One that never gets there is
  // taken back: the program, the store and the workspace root stay in the
  // space left.
  Status done = point_workspace_at(state, *id);
  if (done.ok()) done = wait_for_store_saved(state, kTypedChangeSaveLimit);
  if (!done.ok()) {
    if (auto taken_back = take_back_space_switch(state, *id, left, leaving); taken_back.ok() && *taken_back) {
      (void)point_workspace_at(state, left);
      stay();
    }
    return Error{"切换空间未能保存，仍在原空间：" + done.error()};
  }
  emit_space_changed(*id);
  return switched;
}

Result<Json> spaces_delete(AppState& state, const Json& payload) {
  auto id = id_from_payload<SpaceDeleteRequest>(payload, &SpaceDeleteRequest::id);
  if (!id) return refusal("缺少空间 id");
  if (*id == "default") return refusal("默认空间不能删除");
  if (!is_safe_space_id(*id)) return refusal(kInvalidSpaceIdText);
  ZARVO_TRY_ASSIGN(SpaceRootFound found, find_space_root(state, *id));
  // A folder the removal could not reach (a link in place of the spaces
  // folder) refuses the deletion with its reason before anything changes.
  ZARVO_TRY_STATUS(check_space_folder_removable(found.spaces_dir, found.root));
  // Deleting the active space moves the program to the default one, whose
  // folder is taken first: one another program uses refuses the deletion
  // before anything is removed.
  // Moving to the default space hands the workspace skills over as a switch
  // does, and takes the catalog's turn as a switch does (before the space is
  // left), until it stands.
  std::optional<SkillCatalogTurn> turn;
  turn.emplace();
  // The deletion of the active space leaves it: the memory changes under
  // way finish first.
  SpaceLeaving leaving_space(state);
  ZARVO_TRY_ASSIGN(std::string active_id, read_active_space_id(state));
  const bool moving = active_id == *id;
  if (moving) ZARVO_TRY_STATUS(claim_space_root(state, "default"));
  // A deletion that ends before it stands lets go of the folder it took.
  auto stay = [&] {
    if (moving) keep_only_workspace_root(found.root);
  };
  // The space's folder stays until the deletion is on the disk: one that
  // never gets there is taken back, and the space is there with all it held.
  // So the active space leaves its folders as a switch does: what the store
  // alone holds of it goes into them first (a failure deletes nothing), and
  // the default space's collections come in with the deletion.
  std::optional<SpaceListsKept> kept;
  std::optional<WorkspaceSnapshot> entered;
  if (moving) {
    if (Status memories = write_memory_files_left_behind(state); !memories.ok()) {
      stay();
      return Error{"当前空间的记忆未能写入空间目录，未删除空间：" + memories.error()};
    }
    auto kept_lists = keep_space_lists_in_folders(state, found.root);
    auto settings = read_app_settings(state);
    Result<std::filesystem::path> entered_root = Error{""};
    if (kept_lists.ok() && settings.ok()) entered_root = active_space_workspace_root(*settings, "default");
    if (!kept_lists.ok() || !settings.ok() || !entered_root.ok()) {
      stay();
      return Error{!kept_lists.ok() ? kept_lists.error() : !settings.ok() ? settings.error() : entered_root.error()};
    }
    kept = std::move(kept_lists).value();
    entered = load_workspace_snapshot(state, *entered_root);
  }
  // Until the folder is gone and the active space has moved away from it,
  // nothing (the knowledge source watcher, an index run, another channel)
  // resolves the root and makes its folders again under the removal.
  std::optional<FolderRemovalMark> removing;
  removing.emplace(state, found.root);
  std::optional<SpaceRecordTaken> taken;
  auto deleted = moving ? delete_active_space_record(state, *id, std::move(*entered), &*kept, taken)
                        : delete_space_record(state, *id, taken);
  if (!deleted.ok() || !taken) {
    stay();
    return deleted;
  }
  Json answer = std::move(deleted).value();
  // Answered once the deletion is on the disk; one that never gets there is
  // taken back.
  Status done = moving ? point_workspace_at(state, "default") : Status();
  if (done.ok()) done = wait_for_store_saved(state, kTypedChangeSaveLimit);
  if (!done.ok()) {
    removing.reset();
    auto taken_back = take_back_space_deletion(state, *taken, moving ? &found.root : nullptr);
    if (moving && taken_back.ok() && *taken_back) {
      (void)point_workspace_at(state, *id);
      stay();
    }
    return Error{"删除空间未能保存，空间仍在：" + done.error()};
  }
  turn.reset();
  // The process's kept connections on the space's databases (the knowledge
  // catalog, media jobs, commerce, the memory index) would hold its files open.
  drop_pooled_database_connections(found.root);
  Status removed = remove_space_folder(found.spaces_dir, found.root);
  drop_pooled_database_connections(found.root);
  removing.reset();
  // The deletion stands: the folder left behind is no space's any more.
  if (!removed.ok()) answer["folderError"] = "删除空间目录失败: " + removed.error();
  if (auto active = answer_active_id(answer)) emit_space_changed(*active);
  return answer;
}

Result<Json> spaces_onboarding_state(AppState& state, const Json& payload) {
  bool open = read_lenient_payload<SpaceOnboardingRequest>(payload).open.value_or(false);
  (void)state.space_onboarding_open.exchange(open);
  return Json{{"success", true}, {"open", open}};
}

}  // namespace zarvo
