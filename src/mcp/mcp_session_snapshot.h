// What a request through an MCP server's session hands back besides its
// answer: the session's view after the request and the server's cached
// capability answers, with the JSON forms the tool results report.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/record.h"

namespace zarvo {

struct McpSessionSnapshot {
  std::string key;
  std::string server_id;
  std::string server_name;
  std::string transport;
  std::string connection_strategy;
  int64_t initialized_at = 0;  // milliseconds since the Unix epoch
  int64_t last_used_at = 0;
  uint64_t call_count = 0;
  uint64_t tool_count = 0;
  uint64_t resource_count = 0;
  uint64_t resource_template_count = 0;

  static constexpr std::string_view record_name = "McpSessionSnapshot";
  template <class Self = McpSessionSnapshot>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("key", &R::key),
        field("serverId", &R::server_id),
        field("serverName", &R::server_name),
        field("transport", &R::transport),
        field("connectionStrategy", &R::connection_strategy),
        field("initializedAt", &R::initialized_at),
        field("lastUsedAt", &R::last_used_at),
        field("callCount", &R::call_count),
        field("toolCount", &R::tool_count),
        field("resourceCount", &R::resource_count),
        field("resourceTemplateCount", &R::resource_template_count),
    };
  }
};

// "persistent" for a stdio server, "stateless" over HTTP; one slot per cached
// method answer, null while not cached.
struct McpCapabilitySnapshot {
  std::string connection_strategy;
  std::optional<Json> initialize_response;
  std::optional<Json> tools_response;
  std::optional<Json> resources_response;
  std::optional<Json> resource_templates_response;

  static constexpr std::string_view record_name = "McpCapabilitySnapshot";
  template <class Self = McpCapabilitySnapshot>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("connectionStrategy", &R::connection_strategy),
        field("initializeResponse", &R::initialize_response),
        field("toolsResponse", &R::tools_response),
        field("resourcesResponse", &R::resources_response),
        field("resourceTemplatesResponse", &R::resource_templates_response),
    };
  }
};

// One request's answer (the whole JSON-RPC response) with the two snapshots.
// The capability snapshot is shared, never changed: a session that caches a
// new answer makes a new one, so a call does not copy every cached answer.
// With it the session hands over the snapshot's JSON form pre-written (made
// once per snapshot), which a reply copies as bytes instead of building the
// tree of every cached answer; null where no session made one.
// A session snapshot's text around its two members that change at every
// call (callCount, lastUsedAt), written once while the others stay.
struct McpSessionSnapshotFrame {
  std::string before_last_used;  // from the member after callCount to lastUsedAt's name
  std::string after_last_used;   // from the member after lastUsedAt to the end
};

struct McpCallOutcome {
  McpSessionSnapshot session;
  std::shared_ptr<const McpCapabilitySnapshot> capabilities = std::make_shared<const McpCapabilitySnapshot>();
  Json response;
  std::shared_ptr<const Json> capabilities_written;
  // The frame of `session`'s text, where the session keeps one.
  std::shared_ptr<const McpSessionSnapshotFrame> session_frame;
};

Json mcp_session_snapshot_to_value(const McpSessionSnapshot& snapshot);
// The same value pre-written, its text written straight from the fields
// (a reply made on every call builds no tree for it).
Json mcp_session_snapshot_prewritten(const McpSessionSnapshot& snapshot);
McpSessionSnapshotFrame mcp_session_snapshot_frame(const McpSessionSnapshot& snapshot);
// The pre-written snapshot of the frame's session with that call count and
// last use: the same text as the snapshot's.
Json mcp_session_snapshot_prewritten(const McpSessionSnapshotFrame& frame, uint64_t call_count, int64_t last_used_at);
Json mcp_capability_snapshot_to_value(const McpCapabilitySnapshot& snapshot);
Json mcp_capability_snapshot_to_value(const std::shared_ptr<const McpCapabilitySnapshot>& snapshot);
// The snapshot's JSON form as a pre-written value (`json/json_prewritten.h`).
Json mcp_capability_snapshot_prewritten(const McpCapabilitySnapshot& snapshot);
// The outcome's capability snapshot as a channel's reply carries it: the
// pre-written form when the session made one, else the tree. Code in the
// process that looks inside such a reply reads it expanded.
Json mcp_capability_reply_value(const McpCallOutcome& outcome);
// The snapshot as the answer of a call to the model carries it: the
// connection strategy alone. The server's cached answers (its whole
// listing and instructions) stay in the trace; in the answer they would come
// before the call's own response and fill the model's budget for it.
Json mcp_capability_brief_value(const std::shared_ptr<const McpCapabilitySnapshot>& snapshot);

// The slot of "initialize", "tools/list", "resources/list" or
// "resources/templates/list"; any other method has none (stored: dropped).
void store_capability_response(McpCapabilitySnapshot& snapshot, std::string_view method, Json answer);
std::optional<Json> cached_capability_response(const McpCapabilitySnapshot& snapshot, std::string_view method);

// The lengths of "/result/tools", "/result/resources" and
// "/result/resourceTemplates" in the cached answers (0 when absent).
uint64_t cached_tool_count(const McpCapabilitySnapshot& snapshot);
uint64_t cached_resource_count(const McpCapabilitySnapshot& snapshot);
uint64_t cached_resource_template_count(const McpCapabilitySnapshot& snapshot);

// "initialized <server> (<version>) · tools N · resources N · templates N · <strategy>".
std::string summarize_mcp_capabilities(const McpCapabilitySnapshot& snapshot, const std::string& fallback_name);

}  // namespace zarvo
