// Row builders of the diagnostics snapshot.
#include "diagnostics/metric_rows.h"

#include "records/session_runtime_records.h"

namespace zarvo {

namespace {

std::string advisor_name(const std::string& id, const AdvisorNames& names) {
  auto it = names.find(id);
  return it == names.end() ? id : it->second;
}

template <class T>
int64_t last_at(const std::vector<const T*>& entries) {
  return entries.empty() ? 0 : entries.front()->created_at;
}

double success_rate(const std::vector<const SessionToolResultRecord*>& entries) {
  if (entries.empty()) return 0.0;
  size_t ok = 0;
  for (const auto* e : entries) ok += e->success ? 1 : 0;
  return static_cast<double>(ok) / static_cast<double>(entries.size());
}

}  // namespace

Json knowledge_ingest_advisor_row(const std::string& advisor_id,
                                  const std::vector<const AdvisorKnowledgeIngestMetric*>& entries,
                                  const AdvisorNames& names) {
  using M = AdvisorKnowledgeIngestMetric;
  return Json{{"advisorId", advisor_id},
              {"advisorName", advisor_name(advisor_id, names)},
              {"avgElapsedMs", average_of(entries, [](const M& m) { return m.elapsed_ms; })},
              {"avgImportedFiles", average_of(entries, [](const M& m) { return m.imported_file_count; })},
              {"avgTotalKnowledgeFiles", average_of(entries, [](const M& m) { return m.total_knowledge_file_count; })},
              {"count", entries.size()},
              {"lastAt", last_at(entries)}};
}

Json runtime_query_advisor_row(const std::string& advisor_id, const std::vector<const RuntimeQueryMetric*>& entries,
                               const AdvisorNames& names) {
  using M = RuntimeQueryMetric;
  return Json{{"advisorId", advisor_id},
              {"advisorName", advisor_name(advisor_id, names)},
              {"avgActiveSkillCount", average_of(entries, [](const M& m) { return m.active_skill_count; })},
              {"avgElapsedMs", average_of(entries, [](const M& m) { return m.elapsed_ms; })},
              {"avgPromptChars", average_of(entries, [](const M& m) { return m.prompt_chars; })},
              {"avgResponseChars", average_of(entries, [](const M& m) { return m.response_chars; })},
              {"count", entries.size()},
              {"lastAt", last_at(entries)}};
}

Json runtime_query_mode_row(const std::string& runtime_mode, const std::vector<const RuntimeQueryMetric*>& entries) {
  using M = RuntimeQueryMetric;
  return Json{{"avgActiveSkillCount", average_of(entries, [](const M& m) { return m.active_skill_count; })},
              {"avgElapsedMs", average_of(entries, [](const M& m) { return m.elapsed_ms; })},
              {"avgPromptChars", average_of(entries, [](const M& m) { return m.prompt_chars; })},
              {"count", entries.size()},
              {"runtimeMode", runtime_mode}};
}

Json skill_row(const std::string& skill_name, const std::vector<const SkillInvocationMetric*>& entries) {
  using M = SkillInvocationMetric;
  size_t persisted = 0;
  for (const M* e : entries) persisted += e->persisted_to_session ? 1 : 0;
  return Json{{"avgActiveSkillCount", average_of(entries, [](const M& m) { return m.active_skill_count; })},
              {"avgElapsedMs", average_of(entries, [](const M& m) { return m.elapsed_ms; })},
              {"count", entries.size()},
              {"lastAt", last_at(entries)},
              {"lastRuntimeMode", entries.empty() ? std::string() : entries.front()->runtime_mode},
              {"persistedCount", persisted},
              {"skillName", skill_name}};
}

Json tool_row(const std::string& tool_name, const std::vector<const SessionToolResultRecord*>& entries) {
  return Json{{"count", entries.size()},
              {"lastAt", last_at(entries)},
              {"successRate", success_rate(entries)},
              {"toolName", tool_name}};
}

Json tool_call_advisor_row(const std::string& advisor_id, const std::vector<const SessionToolResultRecord*>& entries,
                           const AdvisorNames& names) {
  return Json{{"advisorId", advisor_id},
              {"advisorName", advisor_name(advisor_id, names)},
              {"count", entries.size()},
              {"lastAt", last_at(entries)},
              {"successRate", success_rate(entries)}};
}

}  // namespace zarvo
