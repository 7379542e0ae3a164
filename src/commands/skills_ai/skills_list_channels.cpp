// "skills:list", "skills:enable" and "skills:disable", and the refresh steps
// every changing skills channel ends with.
#include <optional>

#include "app_state/workspace.h"
#include "commands/plugin/plugin_contributions.h"
#include "commands/skills_ai/skills_ai_channels.h"
#include "helpers/json_members.h"
#include "agent/runtime_warmup.h"
#include "skills/skill_catalog.h"
#include "skills/skill_list_view.h"
#include "skills/skill_state_ops.h"

namespace zarvo {

namespace {

std::optional<std::filesystem::path> optional_workspace_root(AppState& state) {
  auto root = workspace_root(state);
  if (!root.ok()) return std::nullopt;
  return *root;
}

Result<Json> switch_skill(AppState& state, const Json& payload, bool disable) {
  std::string name = json_non_empty_string(payload, "name").value_or("");
  Result<Json> outcome = set_skill_disabled(state, name, disable);
  if (outcome.ok()) refresh_skill_runtime_prompts(state);
  return outcome;
}

}  // namespace

void refresh_skill_runtime_prompts(AppState& state) {
  static const std::vector<std::string> kModes{"wander", "torvane", "team"};
  (void)warm_runtime_prompts(state, kModes);
}

void reload_skills_after_change(AppState& state, const std::vector<std::string>& installed,
                                const std::vector<std::string>& written) {
  (void)load_skill_catalog(state, installed, written);
  refresh_skill_runtime_prompts(state);
}

Result<Json> skills_list(AppState& state, const Json& payload) {
  (void)collect_plugin_contributions(state);
  (void)load_skill_catalog(state);
  const bool include_body = json_bool_member(payload, "includeBody").value_or(true);
  const std::string fingerprint = skill_folder_watch_fingerprint(optional_workspace_root(state));
  ZARVO_TRY_ASSIGN(SkillsListView view, skills_list_snapshot(state, fingerprint, include_body));
  ZARVO_TRY_ASSIGN(bool changed, state.skill_watcher.with([&](SkillDiscoveryRecord& last) {
    bool differs = skill_watch_snapshot_changed(last, view.discovery);
    last = view.discovery;
    return differs;
  }));
  if (changed) refresh_skill_runtime_prompts(state);
  return std::move(view.items);
}

Result<Json> skills_enable(AppState& state, const Json& payload) { return switch_skill(state, payload, false); }

Result<Json> skills_disable(AppState& state, const Json& payload) { return switch_skill(state, payload, true); }

}  // namespace zarvo
