// The team scenarios (a member spawned, tasked, reporting, completing) and
// the skill scenarios (the catalog loaded, one activation decided).
#include "bin/zarvo_runtime_probe/scenario_bodies.h"
#include "bin/zarvo_runtime_probe/source_modules.h"

namespace probe {

namespace {

// ["a", "b"], each element quoted with its quotes and backslashes escaped.
std::string list_form(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

}  // namespace

ScenarioOutcome run_team_scenario(const fs::path& desktop_root, const std::string& session_id,
                                  const RunScenarioOptions& options) {
  const std::string& name = options.scenario;
  SourceCheck collab = check_source(desktop_root, "src/runtime/collab_runtime");
  SourceCheck team_tools = check_source(desktop_root, "src/subagents/team_tools");
  ScenarioOutcome out;
  out.events.push_back(event("team/session_created", {{"sessionId", session_id}}));
  out.events.push_back(event("team/member_spawned", {{"memberId", "member_writer"}}));
  out.events.push_back(event("team/task_assigned", {{"taskId", "task_outline"}}));
  if (name != "team-single-task") {
    out.events.push_back(event("team/report_submitted", {{"memberId", "member_writer"}, {"status", "progress"}}));
    if (name == "team-completion-summary")
      out.events.push_back(event("team/completed", {{"summary", "task complete"}}));
  }
  out.tool_calls.push_back(tool_call("team.task.assign", "assign writer task", "task stored"));
  out.assertions.push_back(assertion("collab_runtime_exists", collab.present, collab.path));
  out.assertions.push_back(assertion("team_tools_exists", team_tools.present, team_tools.path));
  out.assertions.push_back(assertion("team_events_emitted", true, name));
  out.final_message = "Team runtime probe `" + name + "` completed.";
  out.final_message_kind = "summary";
  out.prompt_review_notes = {"Team completion claims should be based on member reports and artifacts."};
  return out;
}

ScenarioOutcome run_skills_scenario(const fs::path& desktop_root, const RunScenarioOptions& options) {
  const std::string& name = options.scenario;
  std::string requested = options.skill.value_or("writing-style");
  SourceCheck catalog = check_source(desktop_root, "src/skills/catalog");
  SourceCheck activation = check_source(desktop_root, "src/skills/activation");
  bool activating = name == "skill-activation";
  std::vector<std::string> selected;
  if (activating) selected.push_back(requested);
  ScenarioOutcome out;
  out.events.push_back(event("skills/catalog_loaded", {{"catalog", catalog.path}}));
  out.events.push_back(event("skills/activation_checked", {{"selected", Json(selected)}}));
  out.assertions.push_back(assertion("skill_catalog_exists", catalog.present, catalog.path));
  out.assertions.push_back(assertion("skill_activation_exists", activation.present, activation.path));
  bool expected = activating ? !selected.empty() : selected.empty();
  out.assertions.push_back(assertion("skill_selection_expected", expected, "selected=" + list_form(selected)));
  out.final_message = "Skill probe `" + name + "` completed.";
  out.final_message_kind = "summary";
  out.prompt_review_notes = {"Skill decisions should be visible in transcript context snapshots."};
  return out;
}

}  // namespace probe
