// One live connection to an MCP server: JSON-RPC 2.0 requests with a
// deadline, notifications, and whether the server has ended the connection.
// The stdio form runs the server as a child process speaking one JSON
// message per line; the HTTP form posts to the server's address.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/mcp_records.h"

namespace zarvo {

inline constexpr size_t kMaxMcpMessageBytes = 32u * 1024 * 1024;

using McpClock = std::chrono::steady_clock;

// When a request must have its answer, and the wait named in the time-out text.
struct McpDeadline {
  McpClock::time_point at;
  uint64_t wait_ms = 0;

  static McpDeadline after(uint64_t ms) { return {McpClock::now() + std::chrono::milliseconds(ms), ms}; }
};

// "MCP call `<method>` timed out after <ms>ms".
std::string mcp_timeout_text(const std::string& method, uint64_t wait_ms);

class McpConnection {
 public:
  virtual ~McpConnection() = default;
  // The server's whole answer message (an answer carrying "error" included).
  virtual Result<Json> request(const std::string& method, const Json& params, const McpDeadline& deadline) = 0;
  virtual Status notify(const std::string& method, const Json& params, const McpDeadline& deadline) = 0;
  // "persistent" (stdio) or "stateless" (HTTP).
  virtual std::string connection_strategy() const = 0;
  // Set once the server ended the connection (exited, dropped its session,
  // broke the size bound): every later request fails with this text.
  virtual std::optional<std::string> ended() const = 0;
  // Set by a "notifications/tools/list_changed" and cleared by the reader.
  std::atomic<bool> tools_changed{false};
  // Called (from the connection's own thread) on that notification.
  std::function<void()> on_tools_changed;
};

// The environment a stdio server starts from, and its report (names only).
struct McpHostEnvironment {
  std::map<std::string, std::string> variables;
  Json report;
  // The names the user lets through beyond the base set
  // (`helpers/passed_variables.h`).
  std::vector<std::string> passed_names;
};
// Start-up installs the login shell's reader; until then (and in tests
// that install none) servers start from this process's own environment.
void install_mcp_host_environment_reader(std::function<McpHostEnvironment()> reader);
McpHostEnvironment mcp_host_environment();

// The process environment a stdio server gets: of the host environment the
// base set (proxies included: a server reaches the network) and the names
// the user listed, with the record's entries over it.
std::map<std::string, std::string> mcp_effective_environment_map(const McpServerRecord& record,
                                                                 const McpHostEnvironment& host);
// Names only, never values: {"variableNames", "overrideNames", "pathEntryCount"}.
Json mcp_environment_report(const std::map<std::string, std::string>& environment, const McpServerRecord& record);
// {"hostShell", "effectiveEnvironment", "command", "args", "cwd"} for a
// stdio record; none for any other transport.
std::optional<Json> stdio_environment_report(const McpServerRecord& record);

// The program a command names: itself when it holds a '/', else the first
// regular executable file of that name on the environment's PATH.
Result<std::string> resolve_mcp_program(const std::string& command, const std::map<std::string, std::string>& env);

// Opens the record's connection: starts a stdio server, or prepares the
// HTTP form (nothing is sent yet). A stdio server that names a place inside
// `write_roots` (the folders the model's shell may write) starts confined
// (mcp_server_confinement.h), with the network only when `network_approved`,
// and then running the copy of its code `code_copy` ({copy, place}).
Result<std::unique_ptr<McpConnection>> open_mcp_connection(
    const McpServerRecord& record, const std::vector<std::filesystem::path>& write_roots = {},
    bool network_approved = false, const std::vector<std::pair<std::string, std::string>>& code_copy = {});

Result<std::unique_ptr<McpConnection>> open_mcp_stdio_connection(
    const McpServerRecord& record, const std::vector<std::filesystem::path>& write_roots = {},
    bool network_approved = false, const std::vector<std::pair<std::string, std::string>>& code_copy = {});

// At the program's end: kills every stdio server still running and every
// process each started (also those of a session a request still holds).
void end_stdio_mcp_servers_at_exit();
Result<std::unique_ptr<McpConnection>> open_mcp_http_connection(const McpServerRecord& record);
Result<std::unique_ptr<McpConnection>> open_mcp_sse_connection(const McpServerRecord& record);
// An "sse" stream's endpoint resolved against the stream's address; none
// when it names another scheme, host or port.
std::optional<std::string> mcp_sse_endpoint_for(const std::string& stream_url, const std::string& endpoint);

// {"capabilities": {}, "clientInfo": {"name": "Zarvo", "version": "0.1.0"}, "protocolVersion": "2024-11-05"}.
Json mcp_initialize_params();

// The bearer token the record's oauth names by variable, trimmed; none when
// unset or blank.
std::optional<std::string> mcp_bearer_token(const McpServerRecord& record);

}  // namespace zarvo
