// A channel family: the constant table of full channel names and their
// bodies that one family router owns, with the name rules its names follow.
// Names are compared whole and byte for byte; a foreign name is declined
// without touching the payload.
#pragma once

#include <span>
#include <string_view>

#include "app_state/app_state.h"
#include "commands/dispatch.h"

namespace zarvo {

using ChannelBody = Result<Json> (*)(AppState& state, const Json& payload);
// A body that needs to know who called (a query started by the agent's own
// tool runs one level deeper).
using ChannelCallerBody = Result<Json> (*)(AppState& state, const Json& payload, ChannelCaller caller);

// Who may call the channel is not the entry's: the dispatcher's caller
// table (commands/caller_rules.h) answers first.
struct ChannelEntry {
  std::string_view name;
  ChannelBody body;
  // Answers in place of `body` when set.
  ChannelCallerBody caller_body = nullptr;
};

struct ChannelFamily {
  // The family router's own name ("handle_audio_channel").
  std::string_view router;
  // What names the family may own: a rule ending in ':' admits every name
  // that begins with it, any other rule admits that one whole name.
  std::span<const std::string_view> name_rules;
  std::span<const ChannelEntry> channels;
  // Bodies that answer in place of the table's for callers outside the
  // window (which never see secrets in clear).
  std::span<const ChannelEntry> outside_channels = {};
};

// Whether the family's name rules admit `channel`.
bool family_admits(const ChannelFamily& family, std::string_view channel);

// The family's answer: the body of the matching entry, or "not handled";
// the caller table's refusal in place of the body where it refuses.
ChannelOutcome route_family(const ChannelFamily& family, AppState& state, std::string_view channel, const Json& payload,
                            ChannelCaller caller = ChannelCaller::Window);

}  // namespace zarvo
