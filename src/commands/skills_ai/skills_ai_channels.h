// The bodies of the "skills:" channels and of "ai:roles:list",
// "ai:detect-protocol" and "ai:test-connection". A refusal the user can act on
// is a done reply {"success": false, "error": text}; unreadable payloads,
// broken locks and failed file, installer or network work fail the call.
#pragma once

#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Rebuilds the cached runtime prompts of "wander", "torvane" and "team";
// a failure is ignored.
void refresh_skill_runtime_prompts(AppState& state);
// Reloads the catalog (the installed names come out switched off), then
// refreshes; failures are ignored.
void reload_skills_after_change(AppState& state, const std::vector<std::string>& installed = {},
                                const std::vector<std::string>& written = {});

Result<Json> skills_list(AppState& state, const Json& payload);
Result<Json> skills_enable(AppState& state, const Json& payload);
Result<Json> skills_disable(AppState& state, const Json& payload);
Result<Json> skills_invoke(AppState& state, const Json& payload);
// A skill made or rewritten by any caller but the user's window is off and
// marked new until the user switches it on.
Result<Json> skills_create(AppState& state, const Json& payload, ChannelCaller caller);
Result<Json> skills_save(AppState& state, const Json& payload, ChannelCaller caller);
Result<Json> skills_marketplace(AppState& state, const Json& payload);
Result<Json> skills_market_install(AppState& state, const Json& payload);
// The window's person may name their own server on this machine or the
// local network; every other caller reaches public https servers only.
Result<Json> skills_install_from_repo(AppState& state, const Json& payload, ChannelCaller caller);
Result<Json> skills_uninstall(AppState& state, const Json& payload);
Result<Json> ai_roles_list(AppState& state, const Json& payload);
Result<Json> ai_detect_protocol(AppState& state, const Json& payload);
Result<Json> ai_test_connection(AppState& state, const Json& payload);

}  // namespace zarvo
