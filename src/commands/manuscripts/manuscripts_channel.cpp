// The "manuscripts:" router as one call.
#include "commands/manuscripts/manuscripts_channel.h"

#include "commands/channel_table.h"

namespace zarvo {

ChannelOutcome handle_manuscripts_channel(AppState& state, std::string_view channel, const Json& payload,
                                          ChannelCaller caller) {
  if (!channel.starts_with("manuscripts:")) return channel_not_handled();
  for (const ChainRouter& router : channel_chain()) {
    if (router.name != "handle_manuscripts_channel") continue;
    for (const ChannelFamily* family : router.families) {
      ChannelOutcome outcome = route_family(*family, state, channel, payload, caller);
      if (channel_handled(outcome)) return outcome;
    }
  }
  return channel_failed(unknown_channel_text(channel));
}

}  // namespace zarvo
