// The settings namespace of the command tool: a summary of the model
// settings (flags, never keys), the settings without credentials, and a save
// that may not change a credential, an endpoint or the workspace folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// Keys get leaves out: every "_key", "zarvo_auth_" keys, "ai_sources_json",
// "mcp_servers_json" and every secret setting.
bool is_hidden_setting_key(std::string_view key);

// Keys set may not change: the hidden ones, any "_endpoint" or "_base_url"
// (a stored key would be sent there) and "workspace_dir" (it widens every
// file tool).
bool is_user_only_setting_key(std::string_view key);

Result<Json> app_cli_settings_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                     const Json& payload);

}  // namespace zarvo
