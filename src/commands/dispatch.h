// The channel dispatcher: one channel name and one JSON payload in, the answer
// of the first family router that owns the name out. Names match exactly
// (byte for byte); a name no router owns fails with the unknown-channel text.
// The chain of routers and the families each one asks are listed in
// dispatch.cpp.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// A router's answer: not its channel, failed with a message, or done with a value.
struct ChannelNotHandled {};
struct ChannelFailed {
  std::string message;
  ErrorKind kind = ErrorKind::General;
};
struct ChannelDone {
  Json value;
};
using ChannelOutcome = std::variant<ChannelNotHandled, ChannelFailed, ChannelDone>;

inline ChannelOutcome channel_not_handled() { return ChannelNotHandled{}; }
inline ChannelOutcome channel_failed(std::string message) {
  return ChannelFailed{std::move(message), ErrorKind::General};
}
inline ChannelOutcome channel_done(Json value) { return ChannelDone{std::move(value)}; }
// Turns a router body's Result into "failed" or "done".
ChannelOutcome channel_outcome_of(Result<Json> result);
bool channel_handled(const ChannelOutcome& outcome);

// "Zarvo host does not recognize channel `<channel>`."
std::string unknown_channel_text(std::string_view channel);

// Who called the channel surface: the window itself, a caller outside it
// (the assistant daemon's routes), which never sees secrets in clear, or the
// agent's in-app command tool, which is outside too and is refused the
// channels only a person may use (an attachment from a path, for one).
enum class ChannelCaller { Window, Outside, AgentTool };

// Offers the channel to the family routers in their fixed order; the first
// that takes it answers. Errors pass through unchanged.
Result<Json> dispatch_ipc_channel(AppState& state, std::string_view channel, const Json& payload);
Result<Json> dispatch_ipc_channel(AppState& state, std::string_view channel, const Json& payload, ChannelCaller caller);

struct ChannelFamily;

// One router of the chain: its name, the families it asks in order, and the
// prefix whose names it refuses itself when none of its families takes them
// (so they never reach the routers after it).
struct ChainRouter {
  std::string_view name;
  std::span<const ChannelFamily* const> families;
  std::string_view refused_prefix = {};
};

// The routers in the order in which the dispatcher asks them.
std::span<const ChainRouter> channel_chain();

// The answer of the chain's router called `router` alone, asked as the
// dispatcher asks it; "not handled" for a name that router does not take.
ChannelOutcome ask_chain_router(std::string_view router, AppState& state, std::string_view channel,
                                const Json& payload);

// The answer of the families of the chain's router called `router`, asked
// for `caller`, without the router's refusal of its own prefix.
ChannelOutcome ask_chain_router_families(std::string_view router, AppState& state, std::string_view channel,
                                         const Json& payload, ChannelCaller caller);

// One channel of the registry: its router, the family that owns it and its name.
struct ChannelListing {
  std::string_view router;
  std::string_view family;
  std::string_view channel;
};

// Every channel the chain can answer, in the order the dispatcher asks.
std::vector<ChannelListing> list_channels();

// The family the dispatcher hands a listed name to without asking the
// routers before it: the first family whose tables (the window's or the
// outside callers') list it, unless a router before it refuses the name's
// prefix; null for any other name, which walks the whole chain.
const ChannelFamily* listed_channel_family(std::string_view channel);

}  // namespace zarvo
