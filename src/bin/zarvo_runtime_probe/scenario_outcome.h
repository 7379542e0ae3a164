// What a scenario body hands back to the runner, and the record builders
// every body uses.
#pragma once

#include <string>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_records.h"

namespace probe {

struct ScenarioOutcome {
  std::vector<ProbeEvent> events;
  std::vector<ProbeToolCall> tool_calls;
  std::vector<ProbeArtifact> artifacts;
  std::vector<ProbeAssertion> assertions;
  std::string final_message;
  std::string final_message_kind;
  std::vector<std::string> prompt_review_notes;
};

inline ProbeAssertion assertion(std::string name, bool passed, std::string detail) {
  return {std::move(name), passed ? "passed" : "failed", std::move(detail)};
}

inline ProbeToolCall tool_call(std::string name, std::string input_summary, std::string output_summary) {
  return {std::move(name), "success", std::move(input_summary), std::move(output_summary)};
}

inline ProbeArtifact artifact(std::string path, std::string kind) { return {std::move(path), std::move(kind)}; }

inline ProbeEvent event(std::string kind, Json detail) { return {std::move(kind), std::move(detail)}; }

}  // namespace probe
