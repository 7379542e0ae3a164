// One tool of an MCP server as a session sees it, and the listing of the
// enabled servers' tools that a turn's tool policy is built from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// `callable_name` is the name the model calls the tool by; `raw_tool_name`
// the server's own name, which goes into "tools/call". The hints come from
// the tool's annotations and are false when the server gives none; the two
// annotations as stated (none when absent or not a boolean) decide whether
// the tool counts as destructive, which MCP assumes unless told otherwise.
struct McpToolDescriptor {
  std::string server_id;
  std::string server_name;
  std::string raw_tool_name;
  std::string callable_name;
  std::optional<std::string> title;
  std::optional<std::string> description;
  Json input_schema;
  bool read_only_hint = false;
  bool destructive_hint = false;
  bool supports_parallel_tool_calls = true;
  // Not written: what the server stated, for the approval check.
  std::optional<bool> read_only_annotation;
  std::optional<bool> destructive_annotation;

  // Destructive unless it says destructiveHint false or readOnlyHint true.
  bool counts_as_destructive() const { return !(destructive_annotation == false || read_only_annotation == true); }

  bool operator==(const McpToolDescriptor&) const = default;

  static constexpr std::string_view record_name = "McpToolDescriptor";
  template <class Self = McpToolDescriptor>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("serverId", &R::server_id),
        field("serverName", &R::server_name),
        field("rawToolName", &R::raw_tool_name),
        field("callableName", &R::callable_name),
        field("title", &R::title, kOmitUnset),
        field("description", &R::description, kOmitUnset),
        field("inputSchema", &R::input_schema),
        field("readOnlyHint", &R::read_only_hint, kDefault),
        field("destructiveHint", &R::destructive_hint, kDefault),
    };
  }
};

// The tools of the enabled servers in listing order; the fingerprint names
// the listing, so a policy built from it can tell when the tools changed.
struct McpToolListing {
  std::vector<McpToolDescriptor> tools;
  std::string fingerprint;
};

}  // namespace zarvo
