// Reading and changing the configured MCP servers and the runtime hooks in
// the store. Every operation works under the store lock and hands out
// copies; a change ends as every store change does (sessions over the limit
// pruned, a save scheduled). A key matches a record whose id or name equals
// it byte for byte; the first match wins unless an operation says otherwise.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/mcp_records.h"

namespace zarvo {

struct AppState;

// "MCP server `<key>` not found", the key quoted by its excerpt
// (`backquoted`): a caller that sends megabytes never gets them back.
std::string mcp_server_not_found_text(const std::string& key);

Result<std::optional<McpServerRecord>> find_mcp_server_record(const AppState& state, const std::string& key);
Result<McpServerRecord> get_mcp_server_record(const AppState& state, const std::string& key);
Result<std::optional<McpServerRecord>> find_mcp_server_record_by_id(const AppState& state, const std::string& id);

// Removes every record with the new one's id or name, appends it, answers the whole list.
Result<std::vector<McpServerRecord>> upsert_mcp_server_record(AppState& state, const McpServerRecord& record);
Status replace_mcp_server_records(AppState& state, const std::vector<McpServerRecord>& records);

struct McpServerRemoval {
  std::optional<McpServerRecord> removed;
  std::vector<McpServerRecord> servers;
};
// Removes every match (a save is scheduled even when none matched).
Result<McpServerRemoval> remove_mcp_server_record(AppState& state, const std::string& key);

struct McpServerEnabledChange {
  McpServerRecord server;
  std::vector<McpServerRecord> servers;
};
// Sets the flag of the first match only; no match: the not-found text.
Result<McpServerEnabledChange> set_mcp_server_record_enabled(AppState& state, const std::string& key, bool enabled);

// {success: true, connected, tokenPath} from the first record with this id.
Result<Json> mcp_oauth_status(const AppState& state, const std::string& server_id);

// The members whose values are texts not blank once trimmed, trimmed (keys as given).
std::map<std::string, std::string> mcp_env_from_json(const Json& object);

// {"sourcePath", "count", "servers"} of one discovered configuration file.
Json discovered_mcp_source_to_value(const std::string& path, const std::vector<McpServerRecord>& servers);
// The same file as a caller outside the window (the model's turn, a local
// program) may learn it: each server's id, name, transport, command,
// arguments and working folder, its address without sign-in, query or
// fragment, and the names of its environment's variables; never their
// values, nor the server's sign-in settings.
Json discovered_mcp_source_outline(const std::string& path, const std::vector<McpServerRecord>& servers);

// The runtime hooks: the stored list as an array, appending one (no check
// for a repeated id), removing every hook with an id.
Result<Json> list_runtime_hooks(const AppState& state);
Result<Json> register_runtime_hook(AppState& state, const RuntimeHookRecord& hook);
Result<Json> remove_runtime_hook(AppState& state, const std::string& hook_id);

}  // namespace zarvo
