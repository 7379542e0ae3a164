// What the enabled plugins contribute to the store: their skill folders and
// MCP servers, kept as ordinary skill and server records marked as a
// plugin's. Collecting rebuilds every marked record in one store change and
// then brings the MCP sessions in line. "skills:list" and "mcp:list" call it
// before they list and ignore its answer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "plugins/plugin_manifest_records.h"
#include "records/mcp_records.h"
#include "records/skill_records.h"

namespace zarvo {

struct AppState;

// {success, pluginIds, skills, mcpServers}: the enabled plugins and the
// counts this run contributed.
Result<Json> collect_plugin_contributions(AppState& state);

struct PluginContributions {
  std::vector<SkillRecord> skills;
  std::vector<McpServerRecord> servers;
};

// The skills and servers one plugin would contribute; the store is not touched.
PluginContributions plugin_contributions_of(const std::filesystem::path& root, const RawQuendaPluginManifest& manifest,
                                            const std::string& plugin_id);

// A text beginning "./" becomes the root joined with the rest; any other
// text stays as it is.
std::string resolve_plugin_dot_path(const std::filesystem::path& root, const std::string& text);

// Whether a stored record is a plugin's.
bool is_plugin_skill_record(const SkillRecord& record);
bool is_plugin_mcp_server_record(const McpServerRecord& record);

// "plugins:preview-contributions" {pluginId}: what enabling the installed
// plugin would add, {skills: [{name, description}], mcpServers: [records]},
// shown before the user enables it.
Result<Json> preview_plugin_contributions(AppState& state, const std::string& plugin_id);

}  // namespace zarvo
