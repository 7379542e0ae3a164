// The "manuscripts:" router as one call, for callers outside the dispatcher
// (the agent's editor tool): the five families in order, and the unknown-
// channel failure for a "manuscripts:" name that none takes.
#pragma once

#include <string_view>

#include "app_state/app_state.h"
#include "commands/dispatch.h"

namespace zarvo {

ChannelOutcome handle_manuscripts_channel(AppState& state, std::string_view channel, const Json& payload,
                                          ChannelCaller caller);

}  // namespace zarvo
