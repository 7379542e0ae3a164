// The plugins' contributions of skills and MCP servers (see
// plugin_contributions.h).
#include "commands/plugin/plugin_contributions.h"

#include <system_error>

#include "app_state/store_access.h"
#include "core/atomic_file.h"
#include "core/value_excerpt.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "json/json_parse.h"
#include "logging/store_secrets.h"
#include "mcp/mcp_manager.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_manifest.h"
#include "plugins/plugin_rules.h"
#include "skills/builtin_skills.h"

namespace zarvo {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSkillScopePrefix = "quenda-plugin:";
// The largest server file read.
constexpr uint64_t kMaxServerFileBytes = uint64_t{1} << 20;

std::string prefix_plugin_skill_name(const std::string& plugin_name, const std::string& skill_name) {
  std::string prefix = plugin_name + ":";
  return skill_name.starts_with(prefix) ? skill_name : prefix + skill_name;
}

void adopt_plugin_skills(std::vector<SkillRecord>& skills, const RawQuendaPluginManifest& manifest,
                         const std::string& plugin_id) {
  for (SkillRecord& skill : skills) {
    skill.name = prefix_plugin_skill_name(manifest.name, skill.name);
    skill.location = "quenda://plugins/" + plugin_id + "/skills/" + path_to_slug(skill.name);
    skill.source_scope = std::string(kSkillScopePrefix) + plugin_id;
    skill.is_builtin = false;
    skill.disabled = false;
  }
}

bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::optional<fs::path> skills_folder(const fs::path& root, const RawQuendaPluginManifest& manifest) {
  if (manifest.skills && !is_blank(*manifest.skills)) {
    auto resolved = resolve_plugin_relative_path(root, "skills", manifest.skills);
    if (resolved && *resolved) return **resolved;
    return std::nullopt;
  }
  std::error_code ec;
  if (fs::is_directory(root / "skills", ec)) return root / "skills";
  return std::nullopt;
}

std::optional<fs::path> server_file(const fs::path& root, const RawQuendaPluginManifest& manifest) {
  if (manifest.mcp_servers && !is_blank(*manifest.mcp_servers)) {
    auto resolved = resolve_plugin_relative_path(root, "mcpServers", manifest.mcp_servers);
    if (resolved && *resolved) return **resolved;
    return std::nullopt;
  }
  for (const char* name : {"mcp.json", ".mcp.json"}) {
    if (is_regular(root / name)) return root / name;
  }
  return std::nullopt;
}

// The map of server names to entries a server file holds, or nothing.
std::optional<Json> server_map(const Json& value) {
  if (value.is_array()) {
    if (!value.empty() && value[0].is_object() && !value[0].empty()) return value[0];
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("mcpServers");
  if (it != value.end() && it->is_object()) {
    // An empty map contributes nothing (it is not taken as a server named "mcpServers").
    if (it->empty()) return std::nullopt;
    return *it;
  }
  return value;
}

McpServerRecord plugin_mcp_server_record(const fs::path& root, const RawQuendaPluginManifest& manifest,
                                         const std::string& plugin_id, const std::string& server_name,
                                         const Json& entry) {
  McpServerRecord record;
  record.id = "plugin:" + plugin_id + ":" + server_name;
  record.name = manifest.name + "__" + server_name;
  auto member = [&](const char* key) -> const Json* {
    auto it = entry.find(key);
    return it == entry.end() ? nullptr : &*it;
  };
  const Json* enabled = member("enabled");
  record.enabled = enabled && enabled->is_boolean() ? enabled->get<bool>() : true;
  const Json* transport = member("transport");
  record.transport = transport && transport->is_string() ? transport->get<std::string>() : "stdio";
  if (const Json* command = member("command"); command && command->is_string())
    record.command = resolve_plugin_dot_path(root, command->get<std::string>());
  if (const Json* args = member("args"); args && args->is_array()) {
    std::vector<std::string> texts;
    for (const Json& arg : *args)
      if (arg.is_string()) texts.push_back(resolve_plugin_dot_path(root, arg.get<std::string>()));
    if (!texts.empty()) record.args = std::move(texts);
  }
  if (const Json* env = member("env"); env && env->is_object()) {
    std::map<std::string, std::string> vars;
    for (auto& [name, value] : env->items())
      if (value.is_string()) vars[name] = value.get<std::string>();
    if (!vars.empty()) record.env = std::move(vars);
  }
  if (const Json* url = member("url"); url && url->is_string()) record.url = url->get<std::string>();

  Json base = Json::object();
  if (const Json* oauth = member("oauth")) base = *oauth;
  else if (const Json* zarvo = member("zarvo")) base = *zarvo;
  if (!base.is_object()) base = Json::object();
  auto mark = base.find("zarvo");
  if (mark == base.end() || !mark->is_object()) base["zarvo"] = Json::object();
  base["zarvo"]["pluginId"] = plugin_id;
  base["zarvo"]["pluginName"] = manifest.name;
  record.oauth = std::move(base);
  return record;
}

std::vector<McpServerRecord> plugin_servers(const fs::path& root, const RawQuendaPluginManifest& manifest,
                                            const std::string& plugin_id) {
  std::vector<McpServerRecord> servers;
  auto file = server_file(root, manifest);
  if (!file) return servers;
  auto text = read_file_text(*file, kMaxServerFileBytes);
  if (!text || !is_valid_utf8(*text)) return servers;
  auto value = parse_bounded_json(*text);
  if (!value) return servers;
  auto map = server_map(*value);
  if (!map) return servers;
  for (auto& [name, entry] : map->items()) {
    if (!entry.is_object()) continue;
    servers.push_back(plugin_mcp_server_record(root, manifest, plugin_id, name, entry));
  }
  return servers;
}

Result<std::vector<McpServerRecord>> replace_plugin_contributions(AppState& state, std::vector<SkillRecord> skills,
                                                                  std::vector<McpServerRecord> servers) {
  for (const McpServerRecord& server : servers) register_mcp_server_secrets(server);
  return change_store(state, [&](AppStore& store) {
    auto& skill_list = store_list<SkillRecord>(store);
    std::erase_if(skill_list, is_plugin_skill_record);
    skill_list.insert(skill_list.end(), std::make_move_iterator(skills.begin()), std::make_move_iterator(skills.end()));
    auto& server_list = store_list<McpServerRecord>(store);
    std::erase_if(server_list, is_plugin_mcp_server_record);
    server_list.insert(server_list.end(), std::make_move_iterator(servers.begin()),
                       std::make_move_iterator(servers.end()));
    return server_list;
  });
}

}  // namespace

std::string resolve_plugin_dot_path(const fs::path& root, const std::string& text) {
  if (!text.starts_with("./")) return text;
  return (root / text.substr(2)).string();
}

bool is_plugin_skill_record(const SkillRecord& record) {
  return record.source_scope && record.source_scope->starts_with(kSkillScopePrefix);
}

bool is_plugin_mcp_server_record(const McpServerRecord& record) {
  if (!record.oauth.is_object()) return false;
  auto mark = record.oauth.find("zarvo");
  if (mark == record.oauth.end() || !mark->is_object()) return false;
  auto id = mark->find("pluginId");
  return id != mark->end() && id->is_string();
}

PluginContributions plugin_contributions_of(const fs::path& root, const RawQuendaPluginManifest& manifest,
                                            const std::string& plugin_id) {
  PluginContributions out;
  if (auto folder = skills_folder(root, manifest)) {
    out.skills = scan_skill_folder(*folder, std::string(kSkillScopePrefix) + plugin_id, false);
    adopt_plugin_skills(out.skills, manifest, plugin_id);
  }
  out.servers = plugin_servers(root, manifest, plugin_id);
  return out;
}

Result<Json> collect_plugin_contributions(AppState& state) {
  ZARVO_TRY_ASSIGN(std::vector<EnabledPlugin> plugins, list_enabled_plugins(state));
  Json plugin_ids = Json::array();
  std::vector<SkillRecord> skills;
  std::vector<McpServerRecord> servers;
  for (const EnabledPlugin& plugin : plugins) {
    plugin_ids.push_back(plugin.id);
    PluginContributions found = plugin_contributions_of(fs::path(plugin.entry.root), plugin.manifest, plugin.id);
    std::move(found.skills.begin(), found.skills.end(), std::back_inserter(skills));
    std::move(found.servers.begin(), found.servers.end(), std::back_inserter(servers));
  }
  size_t skill_count = skills.size();
  size_t server_count = servers.size();
  ZARVO_TRY_ASSIGN(std::vector<McpServerRecord> all,
                   replace_plugin_contributions(state, std::move(skills), std::move(servers)));
  // The store lock is released: the session table may be taken now.
  ZARVO_TRY_STATUS(retain_mcp_sessions(state, all));
  return Json{{"success", true},
              {"pluginIds", std::move(plugin_ids)},
              {"skills", skill_count},
              {"mcpServers", server_count}};
}

Result<Json> preview_plugin_contributions(AppState& state, const std::string& plugin_id) {
  ZARVO_TRY_STATUS(validate_plugin_id(plugin_id));
  ZARVO_TRY_ASSIGN(QuendaPluginIndex index, read_plugin_index(state));
  auto entry = index.plugins.find(plugin_id);
  if (entry == index.plugins.end()) return make_error("plugin " + backquoted(plugin_id) + " is not installed");
  fs::path root(entry->second.root);
  ZARVO_TRY_ASSIGN(RawQuendaPluginManifest manifest, load_plugin_manifest(root));
  PluginContributions found = plugin_contributions_of(root, manifest, plugin_id);
  Json skills = Json::array();
  for (const SkillRecord& skill : found.skills)
    skills.push_back(Json{{"name", skill.name}, {"description", skill.description}});
  Json servers = Json::array();
  for (const McpServerRecord& server : found.servers) servers.push_back(record_to_value(server));
  return Json{{"success", true},
              {"pluginId", plugin_id},
              {"skills", std::move(skills)},
              {"mcpServers", std::move(servers)}};
}

}  // namespace zarvo
