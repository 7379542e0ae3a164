// The assistant daemon and background-worker channels. The daemon bodies are
// not part of this build yet, so only the background-worker view is listed
// and every "assistant:" name travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "diagnostics/background_workers.h"

namespace zarvo {

namespace {

// The view never fails and takes no payload.
Result<Json> background_workers_pool_state(AppState& state, const Json&) { return background_workers_snapshot(state); }

// Channels are added here as their bodies are built.
constexpr std::array<ChannelEntry, 1> kChannels{{
    {"background-workers:get-pool-state", background_workers_pool_state},
}};

}  // namespace

ChannelOutcome handle_assistant_daemon_channel(AppState& state, std::string_view channel, const Json& payload) {
  return route_channel(kChannels, state, channel, payload);
}

}  // namespace zarvo
