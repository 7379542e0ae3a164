// The spaces' store operations.
#include "workspace/space_store_ops.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/time_ids.h"
#include "records/skill_records.h"
#include "records/space_record.h"
#include "workspace/note_folder_cache.h"

namespace zarvo {

namespace {

constexpr const char* kSpaceMissing = "空间不存在";

Json refusal(std::string_view error) { return Json{{"success", false}, {"error", error}}; }

std::vector<SpaceRecord>::iterator find_space(std::vector<SpaceRecord>& spaces, const std::string& id) {
  return std::find_if(spaces.begin(), spaces.end(), [&](const SpaceRecord& s) { return s.id == id; });
}

}  // namespace

Json space_answer_value(const SpaceRecord& space) {
  Json value = record_to_value(space);
  value.erase("keptSkills");
  return value;
}

void hand_over_workspace_skills(AppStore& store, const std::string& left, const std::string& entered) {
  if (left == entered) return;
  auto& spaces = store_list<SpaceRecord>(store);
  auto& skills = store_list<SkillRecord>(store);
  auto workspace_scope = [](const SkillRecord& skill) { return skill.source_scope == "workspace"; };
  auto gone =
      std::stable_partition(skills.begin(), skills.end(), [&](const SkillRecord& s) { return !workspace_scope(s); });
  std::vector<SkillRecord> leaving(std::make_move_iterator(gone), std::make_move_iterator(skills.end()));
  skills.erase(gone, skills.end());
  // A space left that is gone (deleted) takes its switches with it.
  if (auto it = find_space(spaces, left); it != spaces.end()) it->kept_skills = std::move(leaving);
  auto it = find_space(spaces, entered);
  if (it == spaces.end()) return;
  for (SkillRecord& skill : it->kept_skills)
    if (workspace_scope(skill)) skills.push_back(std::move(skill));
  it->kept_skills.clear();
}

Result<Json> insert_space_record(AppState& state, const std::string& id, const std::string& name,
                                 const std::string& created_at) {
  return change_store(state, [&](AppStore& store) {
    SpaceRecord record{id, name, created_at, created_at};
    Json space = record_to_value(record);
    space["kind"] = "brand";
    store_list<SpaceRecord>(store).push_back(std::move(record));
    hand_over_workspace_skills(store, store_active_space_id(store), id);
    store_active_space_id(store) = id;
    return Json{{"success", true}, {"space", std::move(space)}, {"activeSpaceId", id}};
  });
}

Result<Json> rename_space_record(AppState& state, const std::string& id, const std::string& name) {
  return change_store(state, [&](AppStore& store) {
    const std::string& active = store_active_space_id(store);
    bool renamed_active = active == id;
    auto& spaces = store_list<SpaceRecord>(store);
    auto it = find_space(spaces, id);
    if (it == spaces.end()) return refusal(kSpaceMissing);
    it->name = name;
    it->updated_at = now_millis_text();
    return Json{{"success", true},
                {"space", space_answer_value(*it)},
                {"activeSpaceId", active},
                {"renamedActiveSpace", renamed_active}};
  });
}

Result<Json> set_active_space(AppState& state, const std::string& id) {
  // What was kept of the knowledge folder of the space left is not used again.
  forget_note_folders();
  return change_store(state, [&](AppStore& store) {
    auto& spaces = store_list<SpaceRecord>(store);
    if (find_space(spaces, id) == spaces.end()) return refusal(kSpaceMissing);
    hand_over_workspace_skills(store, store_active_space_id(store), id);
    store_active_space_id(store) = id;
    return Json{{"success", true}, {"activeSpaceId", id}};
  });
}

Result<Json> set_active_space(AppState& state, const std::string& id, WorkspaceSnapshot snapshot,
                              const SpaceListsKept* kept) {
  forget_note_folders();
  Json answer = refusal(kSpaceMissing);
  ZARVO_TRY_STATUS(switch_active_space(state, std::move(snapshot), kept, [&](AppStore& store) {
    auto& spaces = store_list<SpaceRecord>(store);
    if (find_space(spaces, id) == spaces.end()) return false;
    hand_over_workspace_skills(store, store_active_space_id(store), id);
    store_active_space_id(store) = id;
    answer = Json{{"success", true}, {"activeSpaceId", id}};
    return true;
  }));
  return answer;
}

Result<bool> take_back_space_switch(AppState& state, const std::string& entered, const std::string& left,
                                    const std::filesystem::path& left_root) {
  forget_note_folders();
  bool taken_back = false;
  ZARVO_TRY_STATUS(switch_active_space(state, load_workspace_snapshot(state, left_root), nullptr, [&](AppStore& store) {
    // Another switch since has moved the store on: it is not this one's.
    if (store_active_space_id(store) != entered) return false;
    hand_over_workspace_skills(store, entered, left);
    store_active_space_id(store) = left;
    taken_back = true;
    return true;
  }));
  return taken_back;
}

namespace {

// The record taken out of the store, its skills kept in it first when it is
// the active one, whose place "default" takes.
Json take_space_record(AppStore& store, const std::string& id, std::optional<SpaceRecordTaken>& taken) {
  auto& spaces = store_list<SpaceRecord>(store);
  if (find_space(spaces, id) == spaces.end()) return refusal(kSpaceMissing);
  std::string& active = store_active_space_id(store);
  const bool was_active = active == id;
  if (was_active) {
    hand_over_workspace_skills(store, id, "default");
    active = "default";
  }
  auto it = find_space(spaces, id);
  taken = SpaceRecordTaken{*it, static_cast<size_t>(it - spaces.begin())};
  spaces.erase(it);
  return Json{{"success", true}, {"deletedSpaceId", id}, {"activeSpaceId", active}, {"deletedActiveSpace", was_active}};
}

// The record back where it stood; false when a space has its id.
bool put_back_space_record(AppStore& store, const SpaceRecordTaken& taken) {
  auto& spaces = store_list<SpaceRecord>(store);
  if (find_space(spaces, taken.record.id) != spaces.end()) return false;
  const size_t position = std::min(taken.position, spaces.size());
  spaces.insert(spaces.begin() + static_cast<std::ptrdiff_t>(position), taken.record);
  return true;
}

}  // namespace

Result<Json> delete_space_record(AppState& state, const std::string& id, std::optional<SpaceRecordTaken>& taken) {
  return change_store(state, [&](AppStore& store) { return take_space_record(store, id, taken); });
}

Result<Json> delete_active_space_record(AppState& state, const std::string& id, WorkspaceSnapshot entered,
                                        const SpaceListsKept* kept, std::optional<SpaceRecordTaken>& taken) {
  forget_note_folders();
  Json answer = refusal(kSpaceMissing);
  ZARVO_TRY_STATUS(switch_active_space(state, std::move(entered), kept, [&](AppStore& store) {
    if (store_active_space_id(std::as_const(store)) != id) return false;
    answer = take_space_record(store, id, taken);
    return answer.value("success", false);
  }));
  return answer;
}

Result<bool> take_back_space_deletion(AppState& state, const SpaceRecordTaken& taken,
                                      const std::filesystem::path* root) {
  if (!root) {
    auto put = change_store(state, [&](AppStore& store) -> StoreChange<bool> {
      const bool back = put_back_space_record(store, taken);
      return {back, back};
    });
    if (!put.ok()) return std::move(put).take_error();
    return std::move(put).value();
  }
  forget_note_folders();
  bool back = false;
  ZARVO_TRY_STATUS(switch_active_space(state, load_workspace_snapshot(state, *root), nullptr, [&](AppStore& store) {
    // Another space entered since: the deletion is not this one's to undo.
    if (store_active_space_id(std::as_const(store)) != "default" || !put_back_space_record(store, taken)) return false;
    hand_over_workspace_skills(store, "default", taken.record.id);
    store_active_space_id(store) = taken.record.id;
    back = true;
    return true;
  }));
  return back;
}

Result<SpaceRootFound> find_space_root(AppState& state, const std::string& id) {
  auto found = with_store(state, [&](const AppStore& store) -> Result<SpaceRootFound> {
    const auto& spaces = store_list<SpaceRecord>(store);
    if (std::none_of(spaces.begin(), spaces.end(), [&](const SpaceRecord& s) { return s.id == id; }))
      return Error{kSpaceMissing};
    // The root of a space about to be deleted gets no standard folders made:
    // a root that is a link would have them made wherever it points.
    std::filesystem::path spaces_dir = workspace_base_dir(store_settings(store)) / "spaces";
    return SpaceRootFound{spaces_dir / id, spaces_dir, store_active_space_id(store) == id};
  });
  if (!found.ok()) return std::move(found).take_error();
  return std::move(found).value();
}

Result<std::filesystem::path> current_space_root(AppState& state) {
  auto root = with_store(state, [](const AppStore& store) {
    return active_space_workspace_root(store_settings(store), store_active_space_id(store));
  });
  if (!root.ok()) return std::move(root).take_error();
  return std::move(root).value();
}

}  // namespace zarvo
