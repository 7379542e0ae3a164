// The knowledge library channels. Their bodies are not part of this build yet, so the
// table is empty and every name travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

// Channels are added here as their bodies are built.
constexpr std::array<ChannelEntry, 0> kChannels{};

}  // namespace

ChannelOutcome handle_library_channel(AppState& state, std::string_view channel, const Json& payload) {
  return route_channel(kChannels, state, channel, payload);
}

}  // namespace zarvo
