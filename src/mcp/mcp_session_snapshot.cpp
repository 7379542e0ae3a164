// The JSON forms of the session and capability snapshots, the capability
// cache's slots and its one-line summary.
#include "mcp/mcp_session_snapshot.h"

#include <charconv>

#include "json/json_prewritten.h"
#include "records/record_value_text.h"

namespace zarvo {

Json mcp_session_snapshot_to_value(const McpSessionSnapshot& snapshot) { return record_to_value(snapshot); }

McpSessionSnapshotFrame mcp_session_snapshot_frame(const McpSessionSnapshot& snapshot) {
  // The record's own compact text cut around its two numbers: "callCount"
  // is its first member and "lastUsedAt" is followed by "resourceCount" in
  // the writer's sorted order. A string member's quotes are escaped, so the
  // member names are found only where they stand.
  const std::string text = value_text(snapshot);
  constexpr std::string_view used = ",\"lastUsedAt\":";
  const size_t count_end = text.find(',');
  const size_t used_at = text.find(used, count_end);
  const size_t used_end = text.find(',', used_at + used.size());
  McpSessionSnapshotFrame frame;
  frame.before_last_used = text.substr(count_end, used_at + used.size() - count_end);
  frame.after_last_used = text.substr(used_end);
  return frame;
}

// Written into the value's own bytes, sized up front: every call's reply
// carries it.
Json mcp_session_snapshot_prewritten(const McpSessionSnapshotFrame& frame, uint64_t call_count, int64_t last_used_at) {
  char count[24], used[24];
  const auto count_end = std::to_chars(count, count + sizeof count, call_count).ptr;
  const auto used_end = std::to_chars(used, used + sizeof used, last_used_at).ptr;
  constexpr std::string_view head = "{\"callCount\":";
  Json::binary_t::container_type bytes;
  bytes.reserve(head.size() + static_cast<size_t>(count_end - count) + frame.before_last_used.size() +
                static_cast<size_t>(used_end - used) + frame.after_last_used.size());
  auto append = [&bytes](const char* from, const char* to) { bytes.insert(bytes.end(), from, to); };
  append(head.data(), head.data() + head.size());
  append(count, count_end);
  append(frame.before_last_used.data(), frame.before_last_used.data() + frame.before_last_used.size());
  append(used, used_end);
  append(frame.after_last_used.data(), frame.after_last_used.data() + frame.after_last_used.size());
  return prewritten_json_of_bytes(std::move(bytes));
}

Json mcp_session_snapshot_prewritten(const McpSessionSnapshot& snapshot) {
  return mcp_session_snapshot_prewritten(mcp_session_snapshot_frame(snapshot), snapshot.call_count,
                                         snapshot.last_used_at);
}

Json mcp_capability_snapshot_to_value(const McpCapabilitySnapshot& snapshot) { return record_to_value(snapshot); }

// The shared snapshot is read where it is: a call's answer copies each cached
// answer once, into the value.
Json mcp_capability_snapshot_to_value(const std::shared_ptr<const McpCapabilitySnapshot>& snapshot) {
  if (!snapshot) return record_to_value(McpCapabilitySnapshot{});
  return record_to_value(*snapshot);
}

Json mcp_capability_snapshot_prewritten(const McpCapabilitySnapshot& snapshot) {
  return prewritten_json(record_to_value(snapshot));
}

Json mcp_capability_reply_value(const McpCallOutcome& outcome) {
  if (outcome.capabilities_written) return *outcome.capabilities_written;
  return mcp_capability_snapshot_to_value(outcome.capabilities);
}

Json mcp_capability_brief_value(const std::shared_ptr<const McpCapabilitySnapshot>& snapshot) {
  McpCapabilitySnapshot brief;
  if (snapshot) brief.connection_strategy = snapshot->connection_strategy;
  return record_to_value(brief);
}

namespace {

std::optional<Json>* capability_slot(McpCapabilitySnapshot& snapshot, std::string_view method) {
  if (method == "initialize") return &snapshot.initialize_response;
  if (method == "tools/list") return &snapshot.tools_response;
  if (method == "resources/list") return &snapshot.resources_response;
  if (method == "resources/templates/list") return &snapshot.resource_templates_response;
  return nullptr;
}

// The length of the array at answer["result"][key]; 0 when there is none.
uint64_t array_length(const std::optional<Json>& answer, std::string_view key) {
  if (!answer || !answer->is_object()) return 0;
  auto result = answer->find("result");
  if (result == answer->end() || !result->is_object()) return 0;
  auto value = result->find(key);
  return value != result->end() && value->is_array() ? value->size() : 0;
}

std::optional<std::string> text_at(const std::optional<Json>& answer, const char* pointer) {
  if (!answer || !answer->is_object()) return std::nullopt;
  const Json::json_pointer at(pointer);
  if (!answer->contains(at) || !answer->at(at).is_string()) return std::nullopt;
  return answer->at(at).get<std::string>();
}

}  // namespace

void store_capability_response(McpCapabilitySnapshot& snapshot, std::string_view method, Json answer) {
  if (std::optional<Json>* slot = capability_slot(snapshot, method)) *slot = std::move(answer);
}

std::optional<Json> cached_capability_response(const McpCapabilitySnapshot& snapshot, std::string_view method) {
  std::optional<Json>* slot = capability_slot(const_cast<McpCapabilitySnapshot&>(snapshot), method);
  return slot ? *slot : std::nullopt;
}

uint64_t cached_tool_count(const McpCapabilitySnapshot& s) { return array_length(s.tools_response, "tools"); }
uint64_t cached_resource_count(const McpCapabilitySnapshot& s) {
  return array_length(s.resources_response, "resources");
}
uint64_t cached_resource_template_count(const McpCapabilitySnapshot& s) {
  return array_length(s.resource_templates_response, "resourceTemplates");
}

std::string summarize_mcp_capabilities(const McpCapabilitySnapshot& snapshot, const std::string& fallback_name) {
  const std::string name = text_at(snapshot.initialize_response, "/result/serverInfo/name").value_or(fallback_name);
  const std::string version = text_at(snapshot.initialize_response, "/result/protocolVersion").value_or("unknown");
  return "initialized " + name + " (" + version + ") · tools " + std::to_string(cached_tool_count(snapshot)) +
         " · resources " + std::to_string(cached_resource_count(snapshot)) + " · templates " +
         std::to_string(cached_resource_template_count(snapshot)) + " · " + snapshot.connection_strategy;
}

}  // namespace zarvo
