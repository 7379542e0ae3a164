// The dispatcher's chain of family routers.
#include "commands/dispatch.h"

namespace zarvo {

ChannelOutcome channel_outcome_of(Result<Json> result) {
  if (!result.ok()) return ChannelFailed{result.error()};
  return ChannelDone{std::move(result).value()};
}

bool channel_handled(const ChannelOutcome& outcome) { return !std::holds_alternative<ChannelNotHandled>(outcome); }

std::string unknown_channel_text(std::string_view channel) {
  std::string text = "Zarvo host does not recognize channel `";
  text.append(channel);
  text += "`.";
  return text;
}

Result<Json> dispatch_ipc_channel(AppState& state, std::string_view channel, const Json& payload) {
  return Error{unknown_channel_text(channel)};
}

}  // namespace zarvo
