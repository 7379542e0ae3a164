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
#include "records/record.h"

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

  static constexpr std::string_view record_name = "RuntimeQueryMetric";
  static constexpr auto record_fields() {
    using M = RuntimeQueryMetric;
    return std::tuple{field("sessionId", &M::session_id),
                      field("runtimeMode", &M::runtime_mode),
                      field("advisorId", &M::advisor_id),
                      field("promptChars", &M::prompt_chars),
                      field("activeSkillCount", &M::active_skill_count),
                      field("responseChars", &M::response_chars),
                      field("elapsedMs", &M::elapsed_ms),
                      field("createdAt", &M::created_at)};
  }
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

  static constexpr std::string_view record_name = "SkillInvocationMetric";
  static constexpr auto record_fields() {
    using M = SkillInvocationMetric;
    return std::tuple{field("sessionId", &M::session_id),
                      field("runtimeMode", &M::runtime_mode),
                      field("skillName", &M::skill_name),
                      field("activationScope", &M::activation_scope),
                      field("persistedToSession", &M::persisted_to_session),
                      field("activeSkillCount", &M::active_skill_count),
                      field("elapsedMs", &M::elapsed_ms),
                      field("createdAt", &M::created_at)};
  }
};

struct AdvisorKnowledgeIngestMetric {
  std::string advisor_id;
  int64_t imported_file_count = 0;
  int64_t total_knowledge_file_count = 0;
  int64_t elapsed_ms = 0;
  int64_t created_at = 0;

  static constexpr std::string_view record_name = "AdvisorKnowledgeIngestMetric";
  static constexpr auto record_fields() {
    using M = AdvisorKnowledgeIngestMetric;
    return std::tuple{field("advisorId", &M::advisor_id), field("importedFileCount", &M::imported_file_count),
                      field("totalKnowledgeFileCount", &M::total_knowledge_file_count),
                      field("elapsedMs", &M::elapsed_ms), field("createdAt", &M::created_at)};
  }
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

// The record JSON (every key, absent optional texts as null, from
// `record_to_value`) of the first min(n, size) entries, in list order.
template <RecordKind M>
Json recent_metric_values(const std::vector<M>& list, size_t n) {
  Json out = Json::array();
  for (size_t i = 0; i < list.size() && i < n; ++i) out.push_back(record_to_value(list[i]));
  return out;
}

}  // namespace zarvo
