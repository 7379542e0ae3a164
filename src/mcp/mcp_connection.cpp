// Opening a connection, and the environment a stdio server starts with.
#include "mcp/mcp_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <mutex>
#include <cstdlib>

#include "core/paths.h"
#include "helpers/mcp_bearer_variable.h"
#include "helpers/passed_variables.h"
#include "helpers/path_list.h"
#include "helpers/text_basics.h"
#include "logging/redaction_registry.h"

extern char** environ;

namespace zarvo {

std::string mcp_timeout_text(const std::string& method, uint64_t wait_ms) {
  return "MCP call `" + method + "` timed out after " + std::to_string(wait_ms) + "ms";
}

Json mcp_initialize_params() {
  return Json{{"capabilities", Json::object()},
              {"clientInfo", {{"name", "Zarvo"}, {"version", "0.1.0"}}},
              {"protocolVersion", "2024-11-05"}};
}

namespace {

std::mutex& reader_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::function<McpHostEnvironment()>& installed_reader() {
  static auto* reader = new std::function<McpHostEnvironment()>;
  return *reader;
}

McpHostEnvironment own_environment() {
  McpHostEnvironment host;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    host.variables.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  host.report = Json{{"loginShellLoaded", false}, {"fallbackUsed", true}, {"error", nullptr}};
  return host;
}

}  // namespace

void install_mcp_host_environment_reader(std::function<McpHostEnvironment()> reader) {
  std::lock_guard lock(reader_lock());
  installed_reader() = std::move(reader);
}

McpHostEnvironment mcp_host_environment() {
  std::function<McpHostEnvironment()> reader;
  {
    std::lock_guard lock(reader_lock());
    reader = installed_reader();
  }
  return reader ? reader() : own_environment();
}

std::map<std::string, std::string> mcp_effective_environment_map(const McpServerRecord& record,
                                                                 const McpHostEnvironment& host) {
  std::map<std::string, std::string> env = host.variables;
  (void)keep_passed_variables(env, host.passed_names, true, nullptr);
  if (record.env) {
    for (const auto& [name, value] : *record.env) env[name] = value;
  }
  return env;
}

Json mcp_environment_report(const std::map<std::string, std::string>& environment, const McpServerRecord& record) {
  Json names = Json::array();
  for (const auto& entry : environment) names.push_back(entry.first);
  Json overrides = Json::array();
  if (record.env) {
    for (const auto& entry : *record.env) overrides.push_back(entry.first);
  }
  size_t path_entry_count = 0;
  if (auto path = environment.find("PATH"); path != environment.end()) {
    path_entry_count = path_list_entries(path->second).size();
  }
  return Json{{"variableNames", std::move(names)},
              {"overrideNames", std::move(overrides)},
              {"pathEntryCount", path_entry_count}};
}

std::optional<Json> stdio_environment_report(const McpServerRecord& record) {
  if (record.transport != "stdio") return std::nullopt;
  const McpHostEnvironment host = mcp_host_environment();
  const auto environment = mcp_effective_environment_map(record, host);
  Json args = nullptr;
  if (record.args) args = *record.args;
  return Json{{"hostShell", host.report},
              {"effectiveEnvironment", mcp_environment_report(environment, record)},
              {"command", record.command ? Json(*record.command) : Json(nullptr)},
              {"args", std::move(args)},
              {"cwd", record.cwd ? Json(*record.cwd) : Json(nullptr)}};
}

namespace {

bool is_regular_executable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Result<std::string> resolve_mcp_program(const std::string& command, const std::map<std::string, std::string>& env) {
  if (command.find('/') != std::string::npos) {
    if (is_regular_executable(command)) return command;
    return make_error(errno_error_text(ENOENT) + ": " + command);
  }
  auto path = env.find("PATH");
  if (path != env.end()) {
    for (const std::string& dir : path_list_entries(path->second)) {
      const std::string candidate = dir + "/" + command;
      if (is_regular_executable(candidate)) return candidate;
    }
  }
  return make_error(errno_error_text(ENOENT) + ": " + command + " not found on PATH");
}

Result<std::unique_ptr<McpConnection>> open_mcp_connection(
    const McpServerRecord& record, const std::vector<std::filesystem::path>& write_roots, bool network_approved,
    const std::vector<std::pair<std::string, std::string>>& code_copy) {
  if (record.transport == "stdio") return open_mcp_stdio_connection(record, write_roots, network_approved, code_copy);
  if (record.transport == "streamable-http") return open_mcp_http_connection(record);
  if (record.transport == "sse") return open_mcp_sse_connection(record);
  return make_error("不支持的 transport: " + record.transport);
}

std::optional<std::string> mcp_bearer_token(const McpServerRecord& record) {
  std::optional<std::string> token = mcp_bearer_token_value(record);
  if (token) register_secret_value(*token);
  return token;
}

}  // namespace zarvo
