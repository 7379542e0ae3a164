// Recording of the diagnostics metrics and their record JSON.
#include "diagnostics/diagnostics_metrics.h"

#include "app_state/app_state.h"

namespace zarvo {

std::shared_ptr<DiagnosticsMetrics> make_diagnostics_metrics() { return std::make_shared<DiagnosticsMetrics>(); }

namespace {

template <class T>
void push_newest(std::vector<T>& list, T metric) {
  list.insert(list.begin(), std::move(metric));
  if (list.size() > kDiagnosticsMetricKeep) list.resize(kDiagnosticsMetricKeep);
}

template <class Fn>
Status with_metrics(AppState& state, Fn&& fn) {
  if (!state.diagnostics) return Error{broken_lock_text("diagnostics")};
  auto done = state.diagnostics->lists.with(std::forward<Fn>(fn));
  if (!done.ok()) return Error{done.error()};
  return ok_status();
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

template <class T, class ToValue>
Json recent_values(const std::vector<T>& list, size_t n, ToValue to_value) {
  Json out = Json::array();
  for (size_t i = 0; i < list.size() && i < n; ++i) out.push_back(to_value(list[i]));
  return out;
}

}  // namespace

Status record_runtime_query_metric(AppState& state, RuntimeQueryMetric metric) {
  return with_metrics(state, [&](DiagnosticsMetricLists& l) { push_newest(l.runtime_queries, std::move(metric)); });
}

Status record_skill_invocation_metric(AppState& state, SkillInvocationMetric metric) {
  return with_metrics(state, [&](DiagnosticsMetricLists& l) { push_newest(l.skill_invocations, std::move(metric)); });
}

Status record_advisor_knowledge_ingest_metric(AppState& state, AdvisorKnowledgeIngestMetric metric) {
  return with_metrics(state, [&](DiagnosticsMetricLists& l) { push_newest(l.knowledge_ingests, std::move(metric)); });
}

Json runtime_query_metric_to_value(const RuntimeQueryMetric& m) {
  return Json{{"sessionId", m.session_id},       {"runtimeMode", m.runtime_mode},
              {"advisorId", optional_text(m.advisor_id)}, {"promptChars", m.prompt_chars},
              {"activeSkillCount", m.active_skill_count}, {"responseChars", m.response_chars},
              {"elapsedMs", m.elapsed_ms},       {"createdAt", m.created_at}};
}

Json skill_invocation_metric_to_value(const SkillInvocationMetric& m) {
  return Json{{"sessionId", optional_text(m.session_id)},
              {"runtimeMode", m.runtime_mode},
              {"skillName", m.skill_name},
              {"activationScope", m.activation_scope},
              {"persistedToSession", m.persisted_to_session},
              {"activeSkillCount", m.active_skill_count},
              {"elapsedMs", m.elapsed_ms},
              {"createdAt", m.created_at}};
}

Json advisor_knowledge_ingest_metric_to_value(const AdvisorKnowledgeIngestMetric& m) {
  return Json{{"advisorId", m.advisor_id},
              {"importedFileCount", m.imported_file_count},
              {"totalKnowledgeFileCount", m.total_knowledge_file_count},
              {"elapsedMs", m.elapsed_ms},
              {"createdAt", m.created_at}};
}

Json recent_runtime_query_values(const std::vector<RuntimeQueryMetric>& list, size_t n) {
  return recent_values(list, n, runtime_query_metric_to_value);
}
Json recent_skill_invocation_values(const std::vector<SkillInvocationMetric>& list, size_t n) {
  return recent_values(list, n, skill_invocation_metric_to_value);
}
Json recent_ingest_metric_values(const std::vector<AdvisorKnowledgeIngestMetric>& list, size_t n) {
  return recent_values(list, n, advisor_knowledge_ingest_metric_to_value);
}

}  // namespace zarvo
