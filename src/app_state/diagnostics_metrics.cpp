// Recording of the diagnostics metrics.
#include "app_state/diagnostics_metrics.h"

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

}  // namespace zarvo
