// The subagent lines of a runtime query's reply.
#include "agent_runs/subagent_output.h"

#include "helpers/graph_role_lines.h"

namespace zarvo {

void append_subagent_summary(std::string& reply, const std::optional<Json>& orchestration_result) {
  if (!orchestration_result || !orchestration_result->is_object()) return;
  auto outputs = orchestration_result->find("outputs");
  if (outputs == orchestration_result->end() || !outputs->is_array() || outputs->empty()) return;
  std::string lines;
  for (const auto& output : *outputs) {
    auto line = role_summary_line(output);
    if (!line) continue;
    if (!lines.empty()) lines.push_back('\n');
    lines += *line;
  }
  reply += "\n\nSubagent orchestration summary:\n" + lines;
}

}  // namespace zarvo
