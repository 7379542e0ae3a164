// A family router's channel table: full channel names and their bodies.
// Names are compared whole and byte for byte; a foreign name is declined
// without touching the payload.
#pragma once

#include <span>
#include <string_view>

#include "app_state/app_state.h"
#include "commands/dispatch.h"

namespace zarvo {

using ChannelBody = Result<Json> (*)(AppState& state, const Json& payload);

struct ChannelEntry {
  std::string_view name;
  ChannelBody body;
};

inline ChannelOutcome route_channel(std::span<const ChannelEntry> table, AppState& state, std::string_view channel,
                                    const Json& payload) {
  for (const ChannelEntry& entry : table) {
    if (entry.name == channel) return channel_outcome_of(entry.body(state, payload));
  }
  return channel_not_handled();
}

}  // namespace zarvo
