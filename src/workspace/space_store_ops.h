// The store operations behind the spaces channels. Each runs under the store
// lock ("状态锁已损坏" when it is broken) and acts on the first record with
// the given id (nothing keeps ids unique); the four that change the store end
// with the store-change epilogue (prune, save) whether or not they found
// their space.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/space_record.h"
#include "workspace/workspace_snapshot.h"

namespace zarvo {

struct AppStore;

// A space as the spaces channels answer it: its record without the skill
// switches it keeps.
Json space_answer_value(const SpaceRecord& space);

// The store's workspace skills (scope "workspace", the active space's) are
// kept in the record of the space `left` (dropped when it is gone), and the
// ones `entered` kept come back into the list: each space's skills keep
// their switches and fingerprints through a stay in another. Store lock
// held by the caller, before the active id changes to `entered`.
void hand_over_workspace_skills(AppStore& store, const std::string& left, const std::string& entered);

// Appends {id, name, created, created} and makes it active:
// {"success": true, "space": {..., "kind": "brand"}, "activeSpaceId": id}.
Result<Json> insert_space_record(AppState& state, const std::string& id, const std::string& name,
                                 const std::string& created_at);
// {"success": true, "space", "activeSpaceId", "renamedActiveSpace"}, or
// {"success": false, "error": "空间不存在"}.
Result<Json> rename_space_record(AppState& state, const std::string& id, const std::string& name);
// {"success": true, "activeSpaceId": id}, or "空间不存在" (the active space kept).
Result<Json> set_active_space(AppState& state, const std::string& id);
// The same with the space's collections (`snapshot`, read from its folders)
// put into the store in that store-lock section (switch_active_space), so
// no save holds the switch without them.
Result<Json> set_active_space(AppState& state, const std::string& id, WorkspaceSnapshot snapshot,
                              const SpaceListsKept* kept);
// The take-back of a switch from `left` to `entered` that never reached the
// disk, while the store is still in `entered`: `left` active again, its
// skills handed back and its collections read from `left_root` in one
// section. Whether it was still in `entered`.
Result<bool> take_back_space_switch(AppState& state, const std::string& entered, const std::string& left,
                                    const std::filesystem::path& left_root);
// A space record a deletion took out and where it stood (holding the
// store's workspace skills when it was the active space), to be put back
// should the deletion never reach the disk.
struct SpaceRecordTaken {
  SpaceRecord record;
  size_t position = 0;
};

// Removes the record; "default" becomes active when it was the active one:
// {"success": true, "deletedSpaceId", "activeSpaceId", "deletedActiveSpace"}
// (then `taken` says what went).
Result<Json> delete_space_record(AppState& state, const std::string& id, std::optional<SpaceRecordTaken>& taken);
// The deletion of the active space: the record removed and "default" made
// active with its collections (`entered`, read from its folders) in one
// section, as a switch puts them in (`kept` what the space left kept in its
// folders). The answer as above; "空间不存在" when the space is not the active
// one by then.
Result<Json> delete_active_space_record(AppState& state, const std::string& id, WorkspaceSnapshot entered,
                                        const SpaceListsKept* kept, std::optional<SpaceRecordTaken>& taken);
// The take-back of a deletion that never reached the disk: the record put
// back where it stood, unless a space has its id again. Given `root` (the
// space was the active one, and its folders are still there), the space is
// active again in the same section, its skills handed back from "default"
// and its collections read from `root`, unless the store left "default"
// meanwhile. Whether the record went back.
Result<bool> take_back_space_deletion(AppState& state, const SpaceRecordTaken& taken,
                                      const std::filesystem::path* root = nullptr);

struct SpaceRootFound {
  std::filesystem::path root;
  // The folder every space root but a chosen base's "default" lies in.
  std::filesystem::path spaces_dir;
  bool active = false;
};
// The root of the first space with the id, or "空间不存在". Only for a
// deletion: nothing is created, and "default" (whose root may be the base
// itself) is never asked for.
Result<SpaceRootFound> find_space_root(AppState& state, const std::string& id);
// The active space's root, its standard folders created.
Result<std::filesystem::path> current_space_root(AppState& state);

}  // namespace zarvo
