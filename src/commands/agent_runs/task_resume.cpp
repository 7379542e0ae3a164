// The resume of a runtime task.
#include "commands/agent_runs/task_resume.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/agent_runs/runtime_query.h"
#include "core/local_program_work.h"
#include "core/lock.h"
#include "events/runtime_events.h"
#include "helpers/file_utils.h"
#include "helpers/graph_role_lines.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "llm_transport/intent_routing.h"
#include "llm_transport/one_shot.h"
#include "agent_runs/orchestration_outcome.h"
#include "agent_runs/subagent_orchestration.h"
#include "agent_runs/task_runtime.h"
#include "subagents/spawn_subagents.h"
#include "torvane/project_sync.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using CancelFlag = std::shared_ptr<std::atomic<bool>>;
using ResumeKey = std::pair<const AppState*, std::string>;

Guarded<std::map<ResumeKey, CancelFlag>>& active_resumes() {
  static Guarded<std::map<ResumeKey, CancelFlag>> resumes{broken_lock_text("task resume")};
  return resumes;
}

// The claim of one task's resume, released when the resume ends.
class ResumeClaim {
 public:
  static Result<std::optional<ResumeClaim>> take(const AppState& state, const std::string& task_id) {
    ResumeKey key{&state, task_id};
    ZARVO_TRY_ASSIGN(CancelFlag flag, active_resumes().with([&](auto& map) -> CancelFlag {
      if (map.count(key)) return nullptr;
      auto made = std::make_shared<std::atomic<bool>>(false);
      map.emplace(key, made);
      return made;
    }));
    if (!flag) return std::optional<ResumeClaim>{};
    return std::optional<ResumeClaim>{ResumeClaim(std::move(key), std::move(flag))};
  }
  ResumeClaim(ResumeClaim&& other) noexcept : key_(std::move(other.key_)), flag_(std::move(other.flag_)) {}
  ResumeClaim(const ResumeClaim&) = delete;
  ~ResumeClaim() {
    if (!flag_) return;
    (void)active_resumes().with([&](auto& map) { map.erase(key_); });
  }
  bool cancelled() const { return flag_->load(); }

 private:
  ResumeClaim(ResumeKey key, CancelFlag flag) : key_(std::move(key)), flag_(std::move(flag)) {}
  ResumeKey key_;
  CancelFlag flag_;
};

Json failure(const std::string& task_id, std::string_view error) {
  return Json{{"success", false}, {"taskId", task_id}, {"error", error}};
}

// Sets the task running at its plan node and answers its copy; a cancel
// that came after the claim leaves the task as the cancel left it.
struct ResumeStart {
  std::optional<RuntimeTask> task;
  bool cancelled = false;
};
Result<ResumeStart> mark_task_resumed(AppState& state, const std::string& task_id, const ResumeClaim& claim) {
  return change_store(state, [&](AppStore& store) -> ResumeStart {
    RuntimeTask* task = find_runtime_task(store, task_id);
    if (!task) return {};
    if (claim.cancelled()) return {std::nullopt, true};
    mark_task_running(*task, std::string(kResumedPlanSummary));
    return {*task, false};
  });
}

struct AppliedResume {
  RecordedOutcome recorded;
  bool cancelled = false;
};

// Records the outcome unless the task was cancelled while the resume ran.
Result<AppliedResume> apply_task_resume(AppState& state, const std::string& task_id,
                                        const OrchestrationOutcome& outcome,
                                        const std::optional<RuntimeArtifact>& artifact, const ResumeClaim& claim) {
  return change_store(state, [&](AppStore& store) -> StoreChange<AppliedResume> {
    RuntimeTask* task = find_runtime_task(store, task_id);
    if (claim.cancelled() || (task && task->status == "cancelled")) return {AppliedResume{{}, true}, false};
    RecordedOutcome recorded = record_orchestration_outcome(store, task_id, outcome, artifact);
    // A torvane orchestration task becomes its content project in the same change.
    sync_torvane_project_from_task(store, task_id);
    return {AppliedResume{std::move(recorded), false}, true};
  });
}

void emit_task_resume_events(const AppState& app, const std::string& task_id,
                             const std::optional<std::string>& session_id, const RecordedOutcome& recorded) {
  for (const NodeChange& change : recorded.node_changes)
    emit_runtime_task_node_changed(app, task_id, session_id, change.node_id, change.status, change.summary,
                                   change.error);
  for (const CheckpointEvent& checkpoint : recorded.checkpoints)
    emit_runtime_checkpoint(app, task_id, session_id, checkpoint.type, checkpoint.summary, checkpoint.payload);
}

// The result's "outputs" list (an empty list for anything else); the result
// must outlive the answer.
const Json& outputs_of(const Json* result) {
  static const Json empty = Json::array();
  const Json* outputs = result ? find_member(*result, "outputs") : nullptr;
  return outputs && outputs->is_array() ? *outputs : empty;
}

const Json* value_or_null(const std::optional<Json>& result) { return result ? &*result : nullptr; }

std::string bullet_lines(const Json* result) {
  std::string lines;
  for (const Json& output : outputs_of(result))
    if (auto line = role_summary_line(output)) lines += *line + "\n";
  return lines;
}

// The repair planner's user text, word for word.
std::string repair_user_text(const std::string& task_id, const std::string& goal, const Json& route_json,
                             const Json& issues) {
  return "Task ID: " + task_id + "\nGoal: " + goal + "\nRoute: " + json_compact_text(route_json) +
         "\nReviewer issues: " + json_compact_text(issues) +
         "\n\nReturn strict JSON with fields summary, artifact, handoff, risks. Focus on concrete repair steps needed "
         "before the task can be considered complete.";
}

Json reviewer_issues(const Json& result) {
  for (const Json& output : outputs_of(&result)) {
    const Json* role = find_member(output, "roleId");
    if (!role || *role != "reviewer") continue;
    const Json* issues = find_member(output, "issues");
    return issues ? *issues : Json::array();
  }
  return Json::array();
}

// The Markdown file in its folder beneath the held workspace root (a link in
// place of that folder, or of the file's folder on the way, is refused);
// written whole through a temporary file. The slug of a task id is one plain
// name.
Result<fs::path> write_resume_artifact(AppState& state, const std::string& task_id, const std::string& intent,
                                       const std::string& markdown) {
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_workspace_folder(state, resume_artifact_folder(intent)));
  const std::string name = path_to_slug(task_id) + "-artifact.md";
  ZARVO_TRY_STATUS(folder.write_file(name, markdown));
  return folder.shown(name);
}

}  // namespace

std::string resume_artifact_folder(const std::string& intent) {
  if (intent == "discussion" || intent == "direct_answer" || intent == "advisor_persona" ||
      intent == "manuscript_creation")
    return "manuscripts/runtime-tasks";
  if (intent == "image_creation" || intent == "cover_generation") return "cover/runtime-tasks";
  if (intent == "torvane_orchestration") return "torvane/creative-runs";
  return "torvane/runtime-artifacts";
}

std::string compose_resume_markdown(const std::string& task_id, const std::string& goal, const Json& route_json,
                                    const std::optional<Json>& result) {
  const std::string intent = json_non_empty_string(route_json, "intent").value_or("direct_answer");
  const std::string bullets = bullet_lines(value_or_null(result));
  std::string doc;
  if (intent == "discussion" || intent == "direct_answer" || intent == "advisor_persona" ||
      intent == "manuscript_creation") {
    doc += "# " + trim_text(goal) + "\n\n";
    if (!bullets.empty()) doc += "## Execution Summary\n\n" + bullets + "\n";
    append_role_sections(doc, outputs_of(value_or_null(result)));
  } else if (intent == "image_creation" || intent == "cover_generation") {
    doc += "# Visual Task " + task_id + "\n\nGoal: " + goal + "\n\n## Visual Plan\n\n";
    doc += bullets.empty() ? std::string("- No visual plan generated.\n") : bullets;
  } else if (intent == "torvane_orchestration") {
    doc += "# Creative Run " + task_id + "\n\nGoal: " + goal + "\n\n";
    if (!bullets.empty()) doc += "## Team Summary\n\n" + bullets + "\n";
    append_role_sections(doc, outputs_of(value_or_null(result)));
  } else {
    doc += "# Runtime Task " + task_id + "\n\nIntent: " + intent + "\n\nGoal: " + goal + "\n\n";
    if (!bullets.empty()) doc += "## Summary\n\n" + bullets + "\n";
  }
  if (result) doc += "## Orchestration JSON\n\n```json\n" + json_pretty_text(*result) + "\n```\n";
  return doc;
}

void request_task_resume_cancel(const AppState& state, const std::string& task_id) {
  (void)active_resumes().with([&](auto& map) {
    auto it = map.find(ResumeKey{&state, task_id});
    if (it != map.end()) it->second->store(true);
  });
}

Result<Json> resume_runtime_task(AppState& state, const Json& payload) {
  const std::string task_id = first_payload_text(payload, {"taskId"}).value_or("");
  ZARVO_TRY_ASSIGN(std::optional<ResumeClaim> claim, ResumeClaim::take(state, task_id));
  if (!claim) return failure(task_id, kResumeAlreadyRunning);

  ZARVO_TRY_ASSIGN(ResumeStart start, mark_task_resumed(state, task_id, *claim));
  if (start.cancelled) return failure(task_id, kResumeCancelled);
  if (!start.task) return Json{{"success", false}, {"error", "任务不存在"}};
  const RuntimeTask& task = *start.task;
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  const std::string goal = task.goal.value_or("");

  std::optional<IntentRoute> stored = request_intent_route(task);
  const IntentRoute route =
      stored ? *stored
             : infer_intent_route(task.runtime_mode, goal, task.metadata.is_null() ? nullptr : &task.metadata);
  const Json route_json = intent_route_value_or_empty(route);

  auto cancelled = [&] { return claim->cancelled(); };
  // A task a local program's work left, or one a local program resumes,
  // runs as that program's work.
  const bool from_local_program =
      json_bool_member(task.metadata, kStartedByLocalProgram) == true || doing_local_program_work();
  const bool real_subagents = real_subagents_enabled(settings, &task.metadata);
  auto orchestrate = [&](const std::string& run_task_id, const std::string& request_text) -> Result<Json> {
    if (real_subagents) {
      if (cancelled()) return Error{std::string(kOrchestrationCancelled)};
      return spawn_subagents(state, SubagentSpawnRequest{settings, task.runtime_mode, run_task_id,
                                                         task.owner_session_id, route, request_text, task.metadata,
                                                         nullptr, cancelled, from_local_program});
    }
    return run_subagent_orchestration(state, settings, task.runtime_mode, run_task_id, task.owner_session_id, route,
                                      request_text, cancelled);
  };
  auto stopped = [&](const Error& error) -> Result<Json> {
    if (cancelled()) return failure(task_id, kResumeCancelled);
    return error;
  };

  OrchestrationOutcome outcome;
  outcome.route = route;
  outcome.route_value = route_json;
  if (route.requires_multi_agent || task.runtime_mode == "background-maintenance") {
    auto first = orchestrate(task_id, goal);
    if (!first) return stopped(Error{first.error()});
    outcome.orchestration_output = *first;
    outcome.repair_requested = review_requires_repair(outcome.orchestration_output);
  }
  if (outcome.repair_requested) {
    if (cancelled()) return failure(task_id, kResumeCancelled);
    const std::string system_text = "You are a runtime repair planner for Zarvo. Output strict JSON only.";
    auto answer = complete_json_for_mode(settings, std::nullopt, system_text,
                                         repair_user_text(task_id, goal, route_json,
                                                          reviewer_issues(*outcome.orchestration_output)),
                                         true);
    if (!answer) return stopped(Error{answer.error()});
    Json plan = parsed_answer_or_fallback(*answer);
    auto plan_summary = json_non_empty_string(plan, "summary");
    const std::string repair_summary = plan_summary ? *plan_summary : json_compact_text(plan);
    outcome.repair_plan = std::move(plan);
    auto pass = orchestrate(task_id + "-repair", goal + "\n\nRepair instructions:\n" + repair_summary);
    if (!pass) return stopped(Error{pass.error()});
    outcome.repair_pass_output = *pass;
    outcome.repair_still_requested = review_requires_repair(outcome.repair_pass_output);
  }
  if (cancelled()) return failure(task_id, kResumeCancelled);

  std::optional<RuntimeArtifact> artifact;
  if (!(outcome.repair_requested && outcome.repair_still_requested)) {
    const std::optional<Json>& result =
        outcome.repair_pass_output ? outcome.repair_pass_output : outcome.orchestration_output;
    ZARVO_TRY_ASSIGN(fs::path file, write_resume_artifact(state, task_id, route.intent,
                                                          compose_resume_markdown(task_id, goal, route_json, result)));
    artifact =
        new_task_artifact("saved-artifact", "Saved Artifact", file.string(), Json{{"intent", route.intent}}, nullptr);
  }
  ZARVO_TRY_ASSIGN(AppliedResume applied, apply_task_resume(state, task_id, outcome, artifact, *claim));
  if (applied.cancelled) return failure(task_id, kResumeCancelled);
  emit_task_resume_events(state, task_id, task.owner_session_id, applied.recorded);
  return std::move(applied.recorded.reply);
}

}  // namespace zarvo
