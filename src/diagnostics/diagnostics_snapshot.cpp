// The diagnostics snapshot. Locks are taken one after another (store,
// diagnostics metrics, runtime warm, approvals, then the background workers
// view's own), each only to copy; JSON is built after the lock is released.
#include "diagnostics/diagnostics_snapshot.h"

#include <algorithm>
#include <map>
#include <utility>

#include "records/advisor_record.h"
#include "app_state/approval_access.h"
#include "app_state/store_access.h"
#include "records/chat_records.h"
#include "diagnostics/background_workers.h"
#include "diagnostics/runtime_warm.h"
#include "helpers/time_ids.h"
#include "helpers/text_basics.h"
#include "json/json_optional.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"

namespace zarvo {

namespace {

constexpr size_t kToolResultKeep = 100;
constexpr size_t kRecent = 12;


std::optional<std::string> trimmed_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string_view text = trim_view(it->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Groups keep list order; keys keep first-seen order so equal sort keys come
// out in a stable order.
template <class T>
struct Groups {
  std::vector<std::string> keys;
  std::unordered_map<std::string, std::vector<const T*>> members;
  void add(const std::string& key, const T* entry) {
    auto [it, fresh] = members.try_emplace(key);
    if (fresh) keys.push_back(key);
    it->second.push_back(entry);
  }
};

// Greatest first by an integer member; rows without it come last.
void sort_rows_by(Json& rows, const char* key) {
  std::stable_sort(rows.begin(), rows.end(), [key](const Json& a, const Json& b) {
    bool ha = a.contains(key) && a[key].is_number_integer();
    bool hb = b.contains(key) && b[key].is_number_integer();
    if (ha != hb) return ha;
    if (!ha) return false;
    return a[key].get<int64_t>() > b[key].get<int64_t>();
  });
}

template <class T, class Field>
double average_all(const std::vector<T>& list, Field field) {
  std::vector<const T*> all;
  for (const auto& e : list) all.push_back(&e);
  return average_of(all, field);
}

Json knowledge_ingest_aggregate(const std::vector<AdvisorKnowledgeIngestMetric>& list, const AdvisorNames& names) {
  using M = AdvisorKnowledgeIngestMetric;
  Groups<M> by_advisor;
  for (const auto& m : list) by_advisor.add(m.advisor_id, &m);
  Json rows = Json::array();
  for (const auto& key : by_advisor.keys)
    rows.push_back(knowledge_ingest_advisor_row(key, by_advisor.members[key], names));
  sort_rows_by(rows, "lastAt");
  return Json{{"avgElapsedMs", average_all(list, [](const M& m) { return m.elapsed_ms; })},
              {"avgImportedFiles", average_all(list, [](const M& m) { return m.imported_file_count; })},
              {"avgTotalKnowledgeFiles", average_all(list, [](const M& m) { return m.total_knowledge_file_count; })},
              {"byAdvisor", rows},
              {"count", list.size()},
              {"recent", recent_metric_values(list, kRecent)}};
}

Json runtime_query_aggregate(const std::vector<RuntimeQueryMetric>& list, const AdvisorNames& names) {
  using M = RuntimeQueryMetric;
  Groups<M> by_advisor, by_mode;
  for (const auto& m : list) {
    if (m.advisor_id) by_advisor.add(*m.advisor_id, &m);
    by_mode.add(m.runtime_mode, &m);
  }
  Json advisor_rows = Json::array(), mode_rows = Json::array();
  for (const auto& key : by_advisor.keys)
    advisor_rows.push_back(runtime_query_advisor_row(key, by_advisor.members[key], names));
  for (const auto& key : by_mode.keys) mode_rows.push_back(runtime_query_mode_row(key, by_mode.members[key]));
  sort_rows_by(advisor_rows, "lastAt");
  sort_rows_by(mode_rows, "count");
  return Json{{"avgActiveSkillCount", average_all(list, [](const M& m) { return m.active_skill_count; })},
              {"avgElapsedMs", average_all(list, [](const M& m) { return m.elapsed_ms; })},
              {"avgPromptChars", average_all(list, [](const M& m) { return m.prompt_chars; })},
              {"avgResponseChars", average_all(list, [](const M& m) { return m.response_chars; })},
              {"byAdvisor", advisor_rows},
              {"byMode", mode_rows},
              {"count", list.size()},
              {"recent", recent_metric_values(list, kRecent)}};
}

Json skill_aggregate(const std::vector<SkillInvocationMetric>& list) {
  using M = SkillInvocationMetric;
  Groups<M> by_skill;
  for (const auto& m : list) by_skill.add(m.skill_name, &m);
  Json rows = Json::array();
  for (const auto& key : by_skill.keys) rows.push_back(skill_row(key, by_skill.members[key]));
  sort_rows_by(rows, "lastAt");
  return Json{{"avgActiveSkillCount", average_all(list, [](const M& m) { return m.active_skill_count; })},
              {"avgElapsedMs", average_all(list, [](const M& m) { return m.elapsed_ms; })},
              {"bySkill", rows},
              {"count", list.size()},
              {"recent", recent_metric_values(list, kRecent)}};
}

Json tool_calls_aggregate(const DiagnosticsStoreView& view) {
  using R = SessionToolResultRecord;
  Groups<R> by_tool, by_advisor;
  size_t successes = 0;
  for (const auto& r : view.tool_results) {
    successes += r.success ? 1 : 0;
    by_tool.add(r.tool_name, &r);
    if (!view.session_advisors.empty()) {
      auto it = view.session_advisors.find(r.session_id);
      if (it != view.session_advisors.end()) by_advisor.add(it->second, &r);
    }
  }
  Json tool_rows = Json::array(), advisor_rows = Json::array(), recent = Json::array();
  for (const auto& key : by_tool.keys) tool_rows.push_back(tool_row(key, by_tool.members[key]));
  for (const auto& key : by_advisor.keys)
    advisor_rows.push_back(tool_call_advisor_row(key, by_advisor.members[key], view.advisor_names));
  sort_rows_by(tool_rows, "lastAt");
  sort_rows_by(advisor_rows, "lastAt");
  for (size_t i = 0; i < view.tool_results.size() && i < kRecent; ++i)
    recent.push_back(tool_call_row(view.tool_results[i], view.session_advisors, view.advisor_names));
  size_t count = view.tool_results.size();
  return Json{{"byAdvisor", advisor_rows},
              {"byTool", tool_rows},
              {"count", count},
              {"recent", recent},
              {"successCount", successes},
              {"successRate", count == 0 ? 0.0 : static_cast<double>(successes) / static_cast<double>(count)}};
}

}  // namespace

std::optional<std::string> session_advisor_id(const std::optional<Json>& metadata) {
  if (!metadata || !metadata->is_object()) return std::nullopt;
  if (auto advisor = trimmed_member(*metadata, "advisorId")) return advisor;
  auto type = trimmed_member(*metadata, "contextType");
  if (type && *type == "advisor-discussion") return trimmed_member(*metadata, "contextId");
  return std::nullopt;
}

Json torvane_execution_row(const TorvaneJobExecutionRecord& e) {
  Json checkpoints = Json::array();
  for (const auto& c : e.checkpoints) checkpoints.push_back(c);
  return Json{{"attemptNo", e.attempt_no},
              {"checkpoints", checkpoints},
              {"definitionId", e.definition_id},
              {"executionId", e.id},
              {"lastError", text_or_null(e.last_error)},
              {"lastHeartbeatAt", text_or_null(e.last_heartbeat_at)},
              {"retryBucket", text_or_null(e.retry_bucket)},
              {"runId", text_or_null(e.run_id)},
              {"scheduledForAt", text_or_null(e.scheduled_for_at)},
              {"status", e.status},
              {"trigger", text_or_null(e.trigger)},
              {"updatedAt", e.updated_at}};
}

Json summarize_torvane_tasks(const BoxedList<TorvaneJobDefinitionRecord>& definitions,
                             const std::vector<TorvaneJobExecutionRecord>& executions) {
  int64_t active = 0, drafts = 0, paused = 0;
  for (const auto& d : definitions) {
    if (d.requires_confirmation) ++drafts;
    else if (d.enabled) ++active;
    else ++paused;
  }
  int64_t running = 0, failed = 0, succeeded = 0;
  Json recent = Json::array();
  for (const auto& e : executions) {
    const std::string& s = e.status;
    if (s == "running" || s == "queued" || s == "retrying" || s == "leased") ++running;
    else if (s == "failed" || s == "dead_lettered") ++failed;
    else if (s == "succeeded" || s == "completed") ++succeeded;
    if (!e.archived_at && recent.size() < kRecent) recent.push_back(torvane_execution_row(e));
  }
  return Json{{"definitions",
               {{"active", active}, {"drafts", drafts}, {"paused", paused}, {"total", definitions.size()}}},
              {"executions",
               {{"failed", failed},
                {"recent", recent},
                {"running", running},
                {"succeeded", succeeded},
                {"total", executions.size()}}}};
}

Json tool_call_row(const SessionToolResultRecord& r,
                   const std::unordered_map<std::string, std::string>& session_advisors,
                   const AdvisorNames& advisor_names) {
  Json advisor_id = nullptr, advisor_name = nullptr;
  if (auto it = session_advisors.find(r.session_id); it != session_advisors.end()) {
    advisor_id = it->second;
    if (auto n = advisor_names.find(it->second); n != advisor_names.end()) advisor_name = n->second;
  }
  return Json{{"advisorId", advisor_id},   {"advisorName", advisor_name}, {"createdAt", r.created_at},
              {"sessionId", r.session_id}, {"success", r.success},        {"summaryText", text_or_null(r.summary_text)},
              {"toolName", r.tool_name}};
}

Result<DiagnosticsStoreView> diagnostics_store_view(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    DiagnosticsStoreView view;
    for (const auto& a : store_list<AdvisorRecord>(store)) view.advisor_names[a.id] = a.name;
    for (const auto& s : store_list<ChatSessionRecord>(std::as_const(store)))
      if (auto advisor = session_advisor_id(s.metadata)) view.session_advisors[s.id] = *advisor;
    view.tool_results = store_list<SessionToolResultRecord>(std::as_const(store));
    std::stable_sort(view.tool_results.begin(), view.tool_results.end(),
                     [](const auto& a, const auto& b) { return a.created_at > b.created_at; });
    if (view.tool_results.size() > kToolResultKeep) view.tool_results.resize(kToolResultKeep);
    view.torvane_tasks = summarize_torvane_tasks(store_list<TorvaneJobDefinitionRecord>(store),
                                                 store_list<TorvaneJobExecutionRecord>(store));
    return view;
  });
}

Result<Json> build_diagnostics_snapshot(AppState& state) {
  ZARVO_TRY_ASSIGN(DiagnosticsStoreView view, diagnostics_store_view(state));
  if (!state.diagnostics) return Error{broken_lock_text("diagnostics")};
  ZARVO_TRY_ASSIGN(DiagnosticsMetricLists metrics,
                   state.diagnostics->lists.with([](DiagnosticsMetricLists& l) { return l; }));
  std::vector<RuntimeWarmEntry> warm_entries;
  int64_t last_warmed_at = 0;
  if (auto warm = runtime_warm_cell_of(state)) {
    ZARVO_TRY_STATUS(warm->state.with([&](RuntimeWarmState& s) {
      for (const auto& [mode, entry] : s.entries) warm_entries.push_back(entry);
      last_warmed_at = s.last_warmed_at;
    }));
  }
  ZARVO_TRY_ASSIGN(RuntimeApprovalSnapshot approvals, runtime_approval_snapshot(state));
  int64_t generated_at = now_millis();

  Json warm_rows = Json::array();
  for (const auto& entry : warm_entries) warm_rows.push_back(runtime_warm_entry_to_value(entry));
  std::stable_sort(warm_rows.begin(), warm_rows.end(), [](const Json& a, const Json& b) {
    bool ta = a["mode"].is_string(), tb = b["mode"].is_string();
    if (ta != tb) return !ta;
    return ta && a["mode"].get<std::string>() < b["mode"].get<std::string>();
  });

  Json phase0 = Json{{"backgroundWorkers", background_workers_snapshot(state)},
                     {"knowledgeIngest", knowledge_ingest_aggregate(metrics.knowledge_ingests, view.advisor_names)},
                     {"runtimeQueries", runtime_query_aggregate(metrics.runtime_queries, view.advisor_names)},
                     {"skillInvocations", skill_aggregate(metrics.skill_invocations)},
                     {"toolCalls", tool_calls_aggregate(view)},
                     {"torvaneTasks", view.torvane_tasks}};
  return Json{{"approvals", runtime_approval_snapshot_to_value(approvals)},
              {"generatedAt", generated_at},
              {"phase0", std::move(phase0)},
              {"runtimeWarm", {{"entries", warm_rows}, {"lastWarmedAt", last_warmed_at}}}};
}

}  // namespace zarvo
