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
Result<Json> background_workers_get_pool_state(AppState& state, const Json&) {
  return background_workers_snapshot(state);
}

constexpr auto kNameRules = std::to_array<std::string_view>({"assistant:", "background-workers:get-pool-state"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"background-workers:get-pool-state", background_workers_get_pool_state},
});

}  // namespace

constinit const ChannelFamily kAssistantDaemonFamily{"handle_assistant_daemon_channel", kNameRules, kChannels};

}  // namespace zarvo
