// The report of one scenario run and the records inside it, the lines of a
// run's transcript and its bundle. Each record is written in two forms: the
// direct form keeps the declared field order, the value form (a `Json`)
// lists every object's keys in byte order. Optional fields are written null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_json.h"

namespace probe {

struct ProbeEvent {
  std::string event_type;
  Json detail;
};

struct ProbeToolCall {
  std::string name;
  std::string status;
  std::string input_summary;
  std::string output_summary;
};

struct ProbeArtifact {
  std::string path;
  std::string kind;
};

struct ProbeAssertion {
  std::string name;
  std::string status;
  std::string detail;
};

struct ToolBudget {
  std::string name;
  uint64_t ideal = 0;
  uint64_t max = 0;
};

struct IdealLoopSpec {
  std::string objective;
  std::vector<std::string> expected_events;
  std::vector<std::string> expected_skills;
  std::vector<ToolBudget> tool_budgets;
  uint64_t ideal_total_tool_calls = 0;
  uint64_t max_total_tool_calls = 0;
};

struct ToolCallCount {
  std::string name;
  uint64_t count = 0;
};

struct LoopReview {
  std::string status;
  std::vector<std::string> actual_event_path;
  std::vector<std::string> actual_skills;
  uint64_t actual_tool_call_count = 0;
  std::vector<ToolCallCount> tool_call_counts;
  std::vector<std::string> gaps;
  std::vector<std::string> optimization_notes;
};

struct ProbeReport {
  std::string scenario;
  std::string status;
  std::string session_id;
  std::string run_id;
  std::string provider;
  std::string probe_mode;
  std::string workspace_kind;
  std::optional<std::string> model;
  std::string output_dir;
  std::string transcript_path;
  std::string bundle_path;
  std::string report_path;
  std::vector<ProbeEvent> events;
  std::vector<ProbeToolCall> tool_calls;
  std::vector<ProbeArtifact> artifacts;
  std::vector<ProbeAssertion> assertions;
  std::optional<IdealLoopSpec> ideal_loop;
  std::optional<LoopReview> loop_review;
  std::string final_message;
  std::string final_message_kind;
  std::vector<std::string> prompt_review_notes;
};

struct ProbeTranscriptLine {
  std::string id;
  std::string session_id;
  std::string kind;
  Json payload;
  unsigned long long created_at_ms = 0;
};

// "passed" when every status is exactly "passed" (also for none), else "failed".
std::string status_of(const std::vector<ProbeAssertion>& assertions);

// Value forms.
Json to_value(const ProbeEvent& record);
Json to_value(const IdealLoopSpec& record);
Json to_value(const LoopReview& record);
Json to_value(const ProbeReport& record);
// The bundle of a run: its report in the value form and what names it.
Json bundle_value(const ProbeReport& report);

// Direct forms.
OrderedJson to_direct(const ProbeReport& record);
OrderedJson to_direct(const ProbeTranscriptLine& record);

// The plain-text report of a bundle or of a bare report; never fails.
std::string probe_text_report(const Json& value);
// Prints it on the standard output.
void render_probe_text_report(const Json& value);

}  // namespace probe
