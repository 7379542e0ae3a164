// The channel dispatcher: one channel name and one JSON payload in, the answer
// of the first family router that owns the name out. Names match exactly
// (byte for byte); a name no router owns fails with the unknown-channel text.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// A router's answer: not its channel, failed with a message, or done with a value.
struct ChannelNotHandled {};
struct ChannelFailed {
  std::string message;
};
struct ChannelDone {
  Json value;
};
using ChannelOutcome = std::variant<ChannelNotHandled, ChannelFailed, ChannelDone>;

inline ChannelOutcome channel_not_handled() { return ChannelNotHandled{}; }
inline ChannelOutcome channel_failed(std::string message) { return ChannelFailed{std::move(message)}; }
inline ChannelOutcome channel_done(Json value) { return ChannelDone{std::move(value)}; }
// Turns a router body's Result into "failed" or "done".
ChannelOutcome channel_outcome_of(Result<Json> result);
bool channel_handled(const ChannelOutcome& outcome);

// "Zarvo host does not recognize channel `<channel>`."
std::string unknown_channel_text(std::string_view channel);

// Who called the channel surface: the window itself, or a caller outside it
// (the assistant daemon's routes, the agent's command tool), which never
// sees secrets in clear.
enum class ChannelCaller { Window, Outside };

// Offers the channel to the family routers in their fixed order; the first
// that takes it answers. Errors pass through unchanged.
Result<Json> dispatch_ipc_channel(AppState& state, std::string_view channel, const Json& payload);
Result<Json> dispatch_ipc_channel(AppState& state, std::string_view channel, const Json& payload,
                                  ChannelCaller caller);

}  // namespace zarvo
