// The JSON forms of the session and capability snapshots, the capability
// cache's slots and its one-line summary.
#include "mcp/mcp_session_snapshot.h"

#include <charconv>

#include "json/json_prewritten.h"

namespace zarvo {

Json mcp_session_snapshot_to_value(const McpSessionSnapshot& snapshot) { return record_to_value(snapshot); }

namespace {

template <class Number>
void append_number(std::string& out, Number value) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<size_t>(written.ptr - digits));
}

}  // namespace

// Written into one buffer sized up front: every call's reply carries it.
Json mcp_session_snapshot_prewritten(const McpSessionSnapshot& snapshot) {
  // The members in the order the compact writer sorts them.
  std::string out;
  out.reserve(256 + 2 * (snapshot.key.size() + snapshot.connection_strategy.size() + snapshot.server_id.size() +
                         snapshot.server_name.size() + snapshot.transport.size()));
  out += "{\"callCount\":";
  append_number(out, snapshot.call_count);
  out += ",\"connectionStrategy\":";
  write_json_string(out, snapshot.connection_strategy);
  out += ",\"initializedAt\":";
  append_number(out, snapshot.initialized_at);
  out += ",\"key\":";
  write_json_string(out, snapshot.key);
  out += ",\"lastUsedAt\":";
  append_number(out, snapshot.last_used_at);
  out += ",\"resourceCount\":";
  append_number(out, snapshot.resource_count);
  out += ",\"resourceTemplateCount\":";
  append_number(out, snapshot.resource_template_count);
  out += ",\"serverId\":";
  write_json_string(out, snapshot.server_id);
  out += ",\"serverName\":";
  write_json_string(out, snapshot.server_name);
  out += ",\"toolCount\":";
  append_number(out, snapshot.tool_count);
  out += ",\"transport\":";
  write_json_string(out, snapshot.transport);
  out += '}';
  return prewritten_json_of_text(out);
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
