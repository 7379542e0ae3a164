// The MCP server configurations and the runtime hooks that the store keeps.
//
// Both kinds are strict: the required members must be present and not null;
// optional members read null as absent and are always written (null when
// absent); an array must hold every member, absent ones as null.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// How to reach one MCP server. An absent `args` or `env` differs from an empty
// one and stays absent. `oauth` is kept as given: it carries authentication
// and the server's tool policy.
struct McpServerRecord {
  std::string id;
  std::string name;
  bool enabled = false;
  std::string transport;
  std::optional<std::string> command;
  std::optional<std::vector<std::string>> args;
  std::optional<std::map<std::string, std::string>> env;
  std::optional<std::string> cwd;
  std::optional<std::string> url;
  Json oauth;

  bool operator==(const McpServerRecord&) const = default;

  static constexpr std::string_view record_name = "McpServerRecord";
  template <class Self = McpServerRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),           field("name", &R::name),
        field("enabled", &R::enabled), field("transport", &R::transport),
        field("command", &R::command), field("args", &R::args),
        field("env", &R::env),         field("cwd", &R::cwd),
        field("url", &R::url),         field("oauth", &R::oauth),
    };
  }
};

// Reads one server from a payload element; an element that does not read as
// a record gives none (lists of servers in payloads keep only those that read).
inline std::optional<McpServerRecord> mcp_server_record_from_value(const Json& value) {
  auto record = read_record_value<McpServerRecord>(value);
  if (!record.ok()) return std::nullopt;
  return std::move(record).value();
}

// One registered runtime hook. `enabled` keeps "not stated" apart from false.
struct RuntimeHookRecord {
  std::string id;
  std::string event;
  std::string type;
  std::optional<std::string> matcher;
  std::optional<bool> enabled;

  bool operator==(const RuntimeHookRecord&) const = default;

  static constexpr std::string_view record_name = "RuntimeHookRecord";
  template <class Self = RuntimeHookRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),           field("event", &R::event),     field("type", &R::type),
        field("matcher", &R::matcher), field("enabled", &R::enabled),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<McpServerRecord>;
extern template struct Codec<RuntimeHookRecord>;

}  // namespace zarvo
