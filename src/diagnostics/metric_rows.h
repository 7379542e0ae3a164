// The per-group rows of the diagnostics snapshot: one JSON object describing
// a group of metric entries or session tool results. Pure; the caller forms
// the groups (entries in list order, newest first) and sorts the rows.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "app_state/diagnostics_metrics.h"
#include "json/json_write.h"

namespace zarvo {

struct SessionToolResultRecord;

using AdvisorNames = std::unordered_map<std::string, std::string>;

Json knowledge_ingest_advisor_row(const std::string& advisor_id,
                                  const std::vector<const AdvisorKnowledgeIngestMetric*>& entries,
                                  const AdvisorNames& names);
Json runtime_query_advisor_row(const std::string& advisor_id, const std::vector<const RuntimeQueryMetric*>& entries,
                               const AdvisorNames& names);
Json runtime_query_mode_row(const std::string& runtime_mode, const std::vector<const RuntimeQueryMetric*>& entries);
Json skill_row(const std::string& skill_name, const std::vector<const SkillInvocationMetric*>& entries);
Json tool_row(const std::string& tool_name, const std::vector<const SessionToolResultRecord*>& entries);
Json tool_call_advisor_row(const std::string& advisor_id, const std::vector<const SessionToolResultRecord*>& entries,
                           const AdvisorNames& names);

// Average of a field over entries as double (0.0 for none).
template <class T, class Field>
double average_of(const std::vector<const T*>& entries, Field field) {
  if (entries.empty()) return 0.0;
  double sum = 0.0;
  for (const T* e : entries) sum += static_cast<double>(field(*e));
  return sum / static_cast<double>(entries.size());
}

}  // namespace zarvo
