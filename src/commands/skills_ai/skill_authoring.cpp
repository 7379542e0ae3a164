// "skills:create" and "skills:save": writing a skill's "SKILL.md" from the
// front end, then reloading the catalog.
#include <optional>

#include "app_state/workspace.h"
#include "commands/skills_ai/skills_ai_channels.h"
#include "helpers/json_members.h"
#include "skills/builtin_skills.h"
#include "skills/skill_catalog.h"
#include "skills/skill_state_ops.h"
#include "skills/skill_templates.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> optional_workspace_root(AppState& state) {
  auto root = workspace_root(state);
  if (!root.ok()) return std::nullopt;
  return *root;
}

}  // namespace

Result<Json> skills_create(AppState& state, const Json& payload) {
  auto name = json_non_empty_string(payload, "name");
  if (!name) return skill_refusal("技能名称不能为空");
  std::optional<fs::path> root = optional_workspace_root(state);
  SkillRecord skill = root ? workspace_skill_location(*name) : new_user_skill_record(*name);
  std::optional<fs::path> path = resolve_skill_folder(skill, root);
  if (!path) return skill_refusal("无法解析技能文件路径");
  // A "SKILL.md" already there is the user's skill: never replaced by a template.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(*path, ec))) return skill_refusal("技能已存在");
  ZARVO_TRY_STATUS(write_skill_file(skill, *path));
  reload_skills_after_change(state, {}, {scanned_skill_name(skill.body, path->parent_path())});
  return Json{{"success", true}, {"location", skill.location}, {"path", path->string()}};
}

Result<Json> skills_save(AppState& state, const Json& payload) {
  std::string location = json_non_empty_string(payload, "location").value_or("");
  std::string content = json_non_empty_string(payload, "content").value_or("");
  std::optional<fs::path> root = optional_workspace_root(state);
  ZARVO_TRY_ASSIGN(std::optional<SkillRecord> found, find_skill_record_by_location(state, location));
  if (!found) return skill_refusal("技能不存在");
  found->body = std::move(content);
  std::optional<fs::path> path = resolve_skill_folder(*found, root);
  if (!path) return skill_refusal("无法解析技能文件路径");
  ZARVO_TRY_STATUS(write_skill_file(*found, *path));
  reload_skills_after_change(state);
  return Json{{"success", true}, {"path", path->string()}};
}

}  // namespace zarvo
