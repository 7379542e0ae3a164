// DiagnosticsMetrics: an in-memory journal of three kinds of agent work
// (agent queries, skill activations, advisor knowledge uploads), newest first,
// at most 100 of each, behind the diagnostics lock. Never persisted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/lock.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct RuntimeQueryMetric {
  std::string session_id;
  std::string runtime_mode;
  std::optional<std::string> advisor_id;
  int64_t prompt_chars = 0;
  int64_t active_skill_count = 0;
  int64_t response_chars = 0;
  int64_t elapsed_ms = 0;
  int64_t created_at = 0;
};

struct SkillInvocationMetric {
  std::optional<std::string> session_id;
  std::string runtime_mode;
  std::string skill_name;
  std::string activation_scope;
  bool persisted_to_session = false;
  int64_t active_skill_count = 0;
  int64_t elapsed_ms = 0;
  int64_t created_at = 0;
};

struct AdvisorKnowledgeIngestMetric {
  std::string advisor_id;
  int64_t imported_file_count = 0;
  int64_t total_knowledge_file_count = 0;
  int64_t elapsed_ms = 0;
  int64_t created_at = 0;
};

struct DiagnosticsMetricLists {
  std::vector<RuntimeQueryMetric> runtime_queries;
  std::vector<SkillInvocationMetric> skill_invocations;
  std::vector<AdvisorKnowledgeIngestMetric> knowledge_ingests;
};

// The lists behind the diagnostics lock ("diagnostics lock 已损坏" when broken).
struct DiagnosticsMetrics {
  Guarded<DiagnosticsMetricLists> lists{broken_lock_text("diagnostics")};
};

std::shared_ptr<DiagnosticsMetrics> make_diagnostics_metrics();

inline constexpr size_t kDiagnosticsMetricKeep = 100;

// Recording: the record goes to the front of its list; the list keeps 100.
// Callers ignore the error: a failed recording never changes their answer.
Status record_runtime_query_metric(AppState& state, RuntimeQueryMetric metric);
Status record_skill_invocation_metric(AppState& state, SkillInvocationMetric metric);
Status record_advisor_knowledge_ingest_metric(AppState& state, AdvisorKnowledgeIngestMetric metric);

// Record JSON: every key, absent optional texts as null.
Json runtime_query_metric_to_value(const RuntimeQueryMetric& metric);
Json skill_invocation_metric_to_value(const SkillInvocationMetric& metric);
Json advisor_knowledge_ingest_metric_to_value(const AdvisorKnowledgeIngestMetric& metric);

// The record JSON of the first min(n, size) entries, in list order.
Json recent_runtime_query_values(const std::vector<RuntimeQueryMetric>& list, size_t n);
Json recent_skill_invocation_values(const std::vector<SkillInvocationMetric>& list, size_t n);
Json recent_ingest_metric_values(const std::vector<AdvisorKnowledgeIngestMetric>& list, size_t n);

}  // namespace zarvo
