// Syncing a torvane project from its orchestration's runtime task.
#include "torvane/project_sync.h"

#include <array>

#include "app_state/store_lists.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "records/collab_records.h"
#include "torvane/skill_runs.h"

namespace zarvo {

namespace {

// What a person made of a project that a later sync of its run keeps.
constexpr std::array<std::string_view, 6> kKeptMetadataKeys{"sectionDrafts",         "reviewReportExports",
                                                            "publishPackageExports", "xhsPackageExports",
                                                            "mediaPlanExports",      "mediaPlanRenders"};

Json proposal_entry(const Json& proposal, const std::string& task_id, const std::string& role) {
  return Json{{"id", make_id("torvane-learning")},
              {"scope", member_or(proposal, "scope", "project")},
              {"statement", member_or(proposal, "statement", proposal)},
              {"evidence", member_or(proposal, "evidence", Json::array({Json{{"taskId", task_id}}}))},
              {"confidence", member_or(proposal, "confidence", 0.5)},
              {"status", "pending"},
              {"proposedBy", role},
              {"createdAt", now_millis_text()}};
}

Json issues_entry(const Json& issues, const std::string& task_id, const std::string& role) {
  return Json{{"id", make_id("torvane-learning")},
              {"scope", "project"},
              {"statement", "Review Agent found reusable quality issues for this Torvane run."},
              {"evidence", Json::array({Json{{"taskId", task_id}, {"issues", issues}}})},
              {"confidence", 0.6},
              {"status", "pending"},
              {"proposedBy", role},
              {"createdAt", now_millis_text()}};
}

template <class R>
std::vector<Json> values_of(const std::vector<R>& records) {
  std::vector<Json> out;
  out.reserve(records.size());
  for (const R& record : records) out.push_back(record_to_value(record));
  return out;
}

Json optional_text_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

void close_collab_session(AppStore& store, const std::string& session_id, const RuntimeTask& task) {
  const std::string& status = task.status;
  bool ended = status == "completed" || status == "failed" || status == "cancelled";
  if (!ended) return;
  for (CollabSessionRecord& session : store_list<CollabSessionRecord>(store)) {
    if (session.id != session_id) continue;
    session.status = status;
    session.completed_at = task.completed_at;
    session.updated_at = task.updated_at;
    break;
  }
  for (CollabMemberRecord& member : store_list<CollabMemberRecord>(store)) {
    if (member.session_id != session_id) continue;
    if (!member.metadata.is_object() || member_or(member.metadata, "temporary", false) != Json(true)) continue;
    member.status = status == "completed" ? "completed" : "failed";
    member.last_activity_at = task.completed_at;
    member.updated_at = task.updated_at;
  }
}

}  // namespace

std::vector<Json> collect_orchestration_outputs(const std::vector<RuntimeArtifact>& artifacts) {
  std::vector<Json> outputs;
  for (const RuntimeArtifact& artifact : artifacts) {
    if (artifact.type != "subagent-orchestration") continue;
    const Json* list = artifact.payload.is_object() ? find_member(artifact.payload, "outputs") : nullptr;
    if (!list || !list->is_array()) continue;
    outputs.insert(outputs.end(), list->begin(), list->end());
  }
  return outputs;
}

std::vector<Json> extract_torvane_learning_candidates(const std::vector<Json>& outputs, const std::string& task_id) {
  std::vector<Json> entries;
  for (const Json& output : outputs) {
    std::optional<std::string> role = json_non_empty_string(output, "roleId");
    if (!role || (*role != "reviewer" && *role != "review_agent")) continue;
    if (const Json* proposals = find_member(output, "learningCandidates"); proposals && proposals->is_array())
      for (const Json& proposal : *proposals) entries.push_back(proposal_entry(proposal, task_id, *role));
    if (const Json* issues = find_member(output, "issues"); issues && issues->is_array() && !issues->empty())
      entries.push_back(issues_entry(*issues, task_id, *role));
  }
  return entries;
}

std::vector<Json> collect_torvane_skill_runs(const Json& task_graph, const std::string& task_id,
                                             const std::string& task_status) {
  return skill_runs_for_task_graph(task_graph, task_id, task_status);
}

std::optional<TorvaneProjectRecord> sync_torvane_project_from_task(AppStore& store, const std::string& task_id) {
  const std::vector<RuntimeTask>& tasks = store_list<RuntimeTask>(std::as_const(store));
  auto found = std::find_if(tasks.begin(), tasks.end(), [&](const RuntimeTask& t) { return t.id == task_id; });
  if (found == tasks.end()) return std::nullopt;
  const RuntimeTask task = *found;
  const Json& meta = task.metadata;
  if (!meta.is_object() || json_non_empty_string(meta, "source") != "torvane-orchestrator") return std::nullopt;
  std::optional<std::string> run_id = json_non_empty_string(meta, "runId");
  std::optional<std::string> project_id = json_non_empty_string(meta, "projectId");
  if (!project_id && run_id) project_id = "torvane-project:" + *run_id;
  if (!project_id) return std::nullopt;
  Json graph = member_or(meta, "torvaneTaskGraph", Json::object());

  std::optional<std::string> collab_session_id;
  for (const CollabSessionRecord& session : store_list<CollabSessionRecord>(std::as_const(store)))
    if (session.metadata.is_object() && json_non_empty_string(session.metadata, "sourceTaskId") == task.id) {
      collab_session_id = session.id;
      break;
    }
  std::optional<std::string> artifact_path;
  for (const RuntimeArtifact& artifact : task.artifacts)
    if (artifact.path) {
      artifact_path = artifact.path;
      break;
    }
  std::vector<Json> outputs = collect_orchestration_outputs(task.artifacts);

  TorvaneProjectRecord project;
  project.id = *project_id;
  project.goal = task.goal.value_or(task.id);
  project.platform = json_non_empty_string(meta, "platform");
  project.task_type = task.task_type;
  project.status = task.status;
  project.run_id = run_id;
  project.graph_id = json_non_empty_string(meta, "graphId");
  project.runtime_task_id = task.id;
  project.collab_session_id = collab_session_id;
  project.content_format = json_non_empty_string(meta, "contentFormat");
  project.artifact_path = artifact_path;
  project.artifacts = values_of(task.artifacts);
  project.checkpoints = values_of(task.checkpoints);
  project.learning_candidates = extract_torvane_learning_candidates(outputs, task.id);
  project.skill_runs = collect_torvane_skill_runs(graph, task.id, task.status);
  std::string now = now_millis_text();
  project.updated_at = now;

  TorvaneStateRecord& runner = store_torvane_state(store);
  auto earlier = std::find_if(runner.projects.begin(), runner.projects.end(),
                              [&](const TorvaneProjectRecord& p) { return p.id == project.id; });
  Json metadata = Json::object();
  if (earlier != runner.projects.end() && earlier->metadata.is_object())
    for (std::string_view key : kKeptMetadataKeys)
      if (const Json* kept = find_member(earlier->metadata, key)) metadata[std::string(key)] = *kept;
  metadata["source"] = "torvane-orchestrator";
  metadata["torvaneTaskGraph"] = std::move(graph);
  metadata["orchestrationOutputs"] = std::move(outputs);
  metadata["runtimeTaskStatus"] = task.status;
  metadata["runtimeTaskError"] = optional_text_json(task.last_error);
  project.metadata = std::move(metadata);
  project.created_at = earlier != runner.projects.end() && earlier->created_at ? earlier->created_at : now;

  if (earlier != runner.projects.end()) *earlier = project;
  else runner.projects.push_back(project);
  runner.current_project_id = project.id;
  if (collab_session_id) close_collab_session(store, *collab_session_id, task);
  return project;
}

}  // namespace zarvo
