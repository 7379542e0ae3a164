// The chain the agent's command tool sends its channels through: 17 of the
// dispatcher's routers in their own order, asked as the command tool (so
// every channel answers with its outside body), and no router's refusal of
// its own prefix, so a name no family takes ends as not handled.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

std::span<const std::string_view> workflow_chain_routers();

// The first router's answer that takes the channel, none when all decline.
std::optional<Result<Json>> ask_workflow_channel_chain(AppState& state, std::string_view channel, const Json& payload);

// Installs the chain into the command tool's invoker.
void install_workflow_channel_chain_for_agent();

}  // namespace zarvo
