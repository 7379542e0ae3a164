// Both written forms of the probe's records, from one field list per record:
// a `Json` object sorts what is added to it, an `OrderedJson` keeps the order.
#include "bin/zarvo_runtime_probe/probe_records.h"

#include <iostream>

namespace probe {

namespace {

template <class J>
J strings(const std::vector<std::string>& list) {
  J out = J::array();
  for (const std::string& item : list) out.push_back(item);
  return out;
}

template <class J, class T>
J records(const std::vector<T>& list);

template <class J>
J fields(const ProbeEvent& r) {
  J out = J::object();
  out["eventType"] = r.event_type;
  out["detail"] = J(r.detail);
  return out;
}

template <class J>
J fields(const ProbeToolCall& r) {
  J out = J::object();
  out["name"] = r.name;
  out["status"] = r.status;
  out["inputSummary"] = r.input_summary;
  out["outputSummary"] = r.output_summary;
  return out;
}

template <class J>
J fields(const ProbeArtifact& r) {
  J out = J::object();
  out["path"] = r.path;
  out["kind"] = r.kind;
  return out;
}

template <class J>
J fields(const ProbeAssertion& r) {
  J out = J::object();
  out["name"] = r.name;
  out["status"] = r.status;
  out["detail"] = r.detail;
  return out;
}

template <class J>
J fields(const ToolBudget& r) {
  J out = J::object();
  out["name"] = r.name;
  out["ideal"] = r.ideal;
  out["max"] = r.max;
  return out;
}

template <class J>
J fields(const IdealLoopSpec& r) {
  J out = J::object();
  out["objective"] = r.objective;
  out["expectedEvents"] = strings<J>(r.expected_events);
  out["expectedSkills"] = strings<J>(r.expected_skills);
  out["toolBudgets"] = records<J>(r.tool_budgets);
  out["idealTotalToolCalls"] = r.ideal_total_tool_calls;
  out["maxTotalToolCalls"] = r.max_total_tool_calls;
  return out;
}

template <class J>
J fields(const ToolCallCount& r) {
  J out = J::object();
  out["name"] = r.name;
  out["count"] = r.count;
  return out;
}

template <class J>
J fields(const LoopReview& r) {
  J out = J::object();
  out["status"] = r.status;
  out["actualEventPath"] = strings<J>(r.actual_event_path);
  out["actualSkills"] = strings<J>(r.actual_skills);
  out["actualToolCallCount"] = r.actual_tool_call_count;
  out["toolCallCounts"] = records<J>(r.tool_call_counts);
  out["gaps"] = strings<J>(r.gaps);
  out["optimizationNotes"] = strings<J>(r.optimization_notes);
  return out;
}

template <class J, class T>
J optional_record(const std::optional<T>& r) {
  return r ? fields<J>(*r) : J(nullptr);
}

template <class J>
J fields(const ProbeReport& r) {
  J out = J::object();
  out["scenario"] = r.scenario;
  out["status"] = r.status;
  out["sessionId"] = r.session_id;
  out["runId"] = r.run_id;
  out["provider"] = r.provider;
  out["probeMode"] = r.probe_mode;
  out["workspaceKind"] = r.workspace_kind;
  out["model"] = r.model ? J(*r.model) : J(nullptr);
  out["outputDir"] = r.output_dir;
  out["transcriptPath"] = r.transcript_path;
  out["bundlePath"] = r.bundle_path;
  out["reportPath"] = r.report_path;
  out["events"] = records<J>(r.events);
  out["toolCalls"] = records<J>(r.tool_calls);
  out["artifacts"] = records<J>(r.artifacts);
  out["assertions"] = records<J>(r.assertions);
  out["idealLoop"] = optional_record<J>(r.ideal_loop);
  out["loopReview"] = optional_record<J>(r.loop_review);
  out["finalMessage"] = r.final_message;
  out["finalMessageKind"] = r.final_message_kind;
  out["promptReviewNotes"] = strings<J>(r.prompt_review_notes);
  return out;
}

template <class J>
J fields(const ProbeTranscriptLine& r) {
  J out = J::object();
  out["id"] = r.id;
  out["sessionId"] = r.session_id;
  out["kind"] = r.kind;
  out["payload"] = J(r.payload);
  out["createdAtMs"] = r.created_at_ms;
  return out;
}

template <class J, class T>
J records(const std::vector<T>& list) {
  J out = J::array();
  for (const T& item : list) out.push_back(fields<J>(item));
  return out;
}

std::string text_member(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

size_t array_size(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  return it != object.end() && it->is_array() ? it->size() : 0;
}

}  // namespace

std::string status_of(const std::vector<ProbeAssertion>& assertions) {
  for (const ProbeAssertion& a : assertions)
    if (a.status != "passed") return "failed";
  return "passed";
}

Json to_value(const ProbeEvent& record) { return fields<Json>(record); }
Json to_value(const IdealLoopSpec& record) { return fields<Json>(record); }
Json to_value(const LoopReview& record) { return fields<Json>(record); }
Json to_value(const ProbeReport& record) { return fields<Json>(record); }

Json bundle_value(const ProbeReport& report) {
  Json out = Json::object();
  out["schemaVersion"] = 1;
  out["kind"] = "zarvo-runtime-probe-bundle";
  out["sessionId"] = report.session_id;
  out["scenario"] = report.scenario;
  out["report"] = to_value(report);
  return out;
}

OrderedJson to_direct(const ProbeReport& record) { return fields<OrderedJson>(record); }
OrderedJson to_direct(const ProbeTranscriptLine& record) { return fields<OrderedJson>(record); }

std::string probe_text_report(const Json& value) {
  const Json& report = value.is_object() && value.contains("report") ? value.at("report") : value;
  std::string out;
  for (const char* key : {"scenario", "status", "probeMode", "workspaceKind", "sessionId", "finalMessageKind"})
    out += std::string(key) + ": " + text_member(report, key) + "\n";
  out += "events: " + std::to_string(array_size(report, "events")) + "\n";
  out += "toolCalls: " + std::to_string(array_size(report, "toolCalls")) + "\n";
  if (report.is_object() && report.contains("loopReview")) {
    const Json& review = report.at("loopReview");
    std::string status = text_member(review, "status");
    bool has_status = review.is_object() && review.contains("status") && review.at("status").is_string();
    out += "loopReview: " + (has_status ? status : std::string("unknown")) + "\n";
    if (review.is_object() && review.contains("gaps") && review.at("gaps").is_array())
      out += "loopGaps: " + std::to_string(review.at("gaps").size()) + "\n";
  }
  return out;
}

void render_probe_text_report(const Json& value) { std::cout << probe_text_report(value) << std::flush; }

}  // namespace probe
