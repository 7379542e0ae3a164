// Every channel whose name begins "manuscripts:" ends here: a name that no
// manuscripts table knows fails with the unknown-channel text, so it never
// reaches the routers after this one.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr std::string_view kPrefix = "manuscripts:";
constexpr std::array<ChannelEntry, 0> kChannels{};

}  // namespace

ChannelOutcome handle_manuscripts_channel(AppState& state, std::string_view channel, const Json& payload) {
  if (channel.substr(0, kPrefix.size()) != kPrefix) return channel_not_handled();
  ChannelOutcome outcome = route_channel(kChannels, state, channel, payload);
  if (channel_handled(outcome)) return outcome;
  return channel_failed(unknown_channel_text(channel));
}

}  // namespace zarvo
