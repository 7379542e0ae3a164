// What every editor tool call relies on: which manuscript package it works
// on, the refusal of timeline edits while the package's script is not
// confirmed, calls into the manuscripts channels and the payloads built from
// the tool's arguments.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The manuscripts channels as the editor calls them: none when no channel
// of that name is taken, else the channel's value or error text. Handed in
// by the caller, since the channel routers sit above the agent's layer.
using ManuscriptsChannelRouter = std::function<std::optional<Result<Json>>(const std::string& channel, Json payload)>;

// The script-changed event's `source` when the arguments name none.
inline constexpr std::string_view kDefaultScriptSource = "ai";

// The trimmed `filePath`, else the session's bound package.
Result<std::string> editor_target_file(AppState& state, const std::optional<std::string>& session_id,
                                       const Json& arguments);
// The session's `associatedFilePath`, else `contextId`, trimmed.
Result<std::string> editor_session_binding(AppState& state, const std::string& session_id);
// The package kind of a resolved package folder.
std::optional<std::string> editor_package_kind(std::filesystem::path package);

Result<Json> call_manuscripts_channel(const ManuscriptsChannelRouter& router, const std::string& channel, Json payload);
// Succeeds when the package's script is confirmed; else the refusal naming
// `action` (the router's own failure texts pass through).
Status require_confirmed_package_script(const ManuscriptsChannelRouter& router, const std::string& package_path,
                                        const std::string& action);
// True for the editor actions that need a confirmed script.
bool editor_action_needs_confirmed_script(std::string_view action);

// {filePath} plus each listed key the arguments hold, in list order.
Json editor_channel_payload(const std::string& package_path, const Json& arguments,
                            std::span<const std::string_view> keys);

// The channel an editor action calls and the argument keys it copies.
struct EditorChannelKeys {
  std::string_view channel;
  std::span<const std::string_view> keys;
};
std::optional<EditorChannelKeys> editor_channel_keys(std::string_view action);

}  // namespace zarvo
