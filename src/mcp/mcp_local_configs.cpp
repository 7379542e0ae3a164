// Finding and reading local MCP configurations.
#include "mcp/mcp_local_configs.h"

#include <algorithm>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/text_paths.h"
#include "json/json_parse.h"

namespace zarvo {

namespace {

constexpr uint64_t kMaxConfigBytes = 1024 * 1024;


std::optional<std::string> text_member(const Json& entry, const char* key) {
  if (!entry.is_object()) return std::nullopt;
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

McpServerRecord mcp_server_record_from_config_entry(const std::string& name, const Json& entry) {
  McpServerRecord record;
  record.id = "mcp-" + path_to_slug(name);
  record.name = name;
  const bool object = entry.is_object();
  record.enabled =
      object && entry.contains("enabled") && entry["enabled"].is_boolean() ? entry["enabled"].get<bool>() : true;
  record.transport = object && entry.contains("url") ? "streamable-http" : "stdio";
  record.command = text_member(entry, "command");
  if (object && entry.contains("args") && entry["args"].is_array()) {
    std::vector<std::string> args;
    for (const Json& arg : entry["args"]) {
      if (arg.is_string()) args.push_back(arg.get<std::string>());
    }
    record.args = std::move(args);
  }
  if (object && entry.contains("env") && entry["env"].is_object()) {
    std::map<std::string, std::string> env;
    for (auto it = entry["env"].begin(); it != entry["env"].end(); ++it) {
      if (it.value().is_string()) env[it.key()] = it.value().get<std::string>();
    }
    record.env = std::move(env);
  }
  record.cwd = text_member(entry, "cwd");
  record.url = text_member(entry, "url");
  if (object && entry.contains("oauth")) record.oauth = entry["oauth"];
  return record;
}

std::vector<McpConfigSource> discover_local_mcp_configs() {
  std::vector<std::filesystem::path> candidates{".mcp.json", "mcp.json"};
  const std::filesystem::path home = home_dir();
  if (!home.empty()) candidates.push_back(home / ".codex" / "mcp.json");
  candidates.push_back(config_home_dir() / "Claude" / "claude_desktop_config.json");
  std::vector<McpConfigSource> sources;
  for (const std::filesystem::path& path : candidates) {
    auto text = read_file_text(path, kMaxConfigBytes);
    if (!text.ok()) continue;
    auto parsed = parse_bounded_json(text.value());
    if (!parsed.ok() || !parsed.value().is_object()) continue;
    auto servers = parsed.value().find("mcpServers");
    if (servers == parsed.value().end() || !servers->is_object() || servers->empty()) continue;
    McpConfigSource source{path.string(), {}};
    // nlohmann's object keeps its keys in byte order.
    for (auto it = servers->begin(); it != servers->end(); ++it)
      source.servers.push_back(mcp_server_record_from_config_entry(it.key(), it.value()));
    sources.push_back(std::move(source));
  }
  return sources;
}

}  // namespace zarvo
