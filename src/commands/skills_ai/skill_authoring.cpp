// "skills:create" and "skills:save": writing a skill's "SKILL.md" from the
// front end, then reloading the catalog.
#include <optional>

#include "app_state/workspace.h"
#include "app_state/workspace_root_standing.h"
#include "commands/skills_ai/skills_ai_channels.h"
#include "helpers/held_folder.h"
#include "helpers/json_members.h"
#include "skills/builtin_skills.h"
#include "skills/skill_catalog.h"
#include "skills/skill_installer.h"
#include "skills/skill_state_ops.h"
#include "skills/skill_templates.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The active space's root, none when it cannot be resolved (a skill then
// goes to the user's folder); a root moved or deleted meanwhile refuses.
Result<std::optional<fs::path>> optional_workspace_root(AppState& state) {
  auto root = workspace_root(state);
  if (!root.ok() && is_workspace_root_lost(root.error())) return std::move(root).take_error();
  if (!root.ok()) return std::optional<fs::path>();
  return std::optional<fs::path>(*root);
}

// The user's own write keeps the skill as they have it; any other caller's
// leaves it off and new for the user to look at.
Status reload_written_skill(AppState& state, const std::string& name, ChannelCaller caller, bool was_on) {
  if (caller == ChannelCaller::Window) {
    // An edit is no switch: a skill that was off stays off.
    reload_skills_after_change(state, {}, was_on ? std::vector<std::string>{name} : std::vector<std::string>{});
    return {};
  }
  reload_skills_after_change(state);
  ZARVO_TRY_STATUS(mark_skill_for_review(state, name));
  refresh_skill_runtime_prompts(state);
  return {};
}

// Whether anything lies at "<skills root>/<skill>/SKILL.md", looked at as
// the skill's writer reaches it: beneath the root's parent held, the root
// and the skill's folder with no link followed (a link there is the
// writer's to refuse).
Result<bool> skill_file_present(const fs::path& path) {
  const fs::path folder = path.parent_path();
  const fs::path root = folder.parent_path();
  if (folder.filename().empty() || root.filename().empty() || path.filename().empty())
    return Error{"无法解析技能文件路径", ErrorKind::InvalidInput};
  ZARVO_TRY_ASSIGN(HeldFolder parent, hold_skill_root(root.parent_path()));
  return parent.entry(root.filename() / folder.filename() / path.filename()).has_value();
}

}  // namespace

Result<Json> skills_create(AppState& state, const Json& payload, ChannelCaller caller) {
  auto name = json_non_empty_string(payload, "name");
  if (!name) return skill_refusal("技能名称不能为空");
  ZARVO_TRY_ASSIGN(std::optional<fs::path> root, optional_workspace_root(state));
  SkillRecord skill = root ? workspace_skill_location(*name) : new_user_skill_record(*name);
  std::optional<fs::path> path = resolve_skill_folder(skill, root);
  if (!path) return skill_refusal("无法解析技能文件路径");
  // A "SKILL.md" already there is the user's skill: never replaced by a template.
  ZARVO_TRY_ASSIGN(bool present, skill_file_present(*path));
  if (present) return skill_refusal("技能已存在");
  ZARVO_TRY_STATUS(write_skill_file(skill, *path));
  ZARVO_TRY_STATUS(reload_written_skill(state, scanned_skill_name(skill.body, path->parent_path()), caller, true));
  return Json{{"success", true}, {"location", skill.location}, {"path", path->string()}};
}

Result<Json> skills_save(AppState& state, const Json& payload, ChannelCaller caller) {
  std::string location = json_non_empty_string(payload, "location").value_or("");
  std::string content = json_non_empty_string(payload, "content").value_or("");
  ZARVO_TRY_ASSIGN(std::optional<fs::path> root, optional_workspace_root(state));
  ZARVO_TRY_ASSIGN(std::optional<SkillRecord> found, find_skill_record_by_location(state, location));
  if (!found) return skill_refusal("技能不存在");
  found->body = std::move(content);
  std::optional<fs::path> path = resolve_skill_folder(*found, root);
  if (!path) return skill_refusal("无法解析技能文件路径");
  ZARVO_TRY_STATUS(write_skill_file(*found, *path));
  ZARVO_TRY_STATUS(reload_written_skill(state, scanned_skill_name(found->body, path->parent_path()), caller,
                                        !found->disabled.value_or(false)));
  return Json{{"success", true}, {"path", path->string()}};
}

}  // namespace zarvo
