// The command tool's channel invoker. It sends only the channels its
// namespaces name (one constant list); the media families' payloads gain the
// calling session and tool call; the chain of family routers that answers is
// installed at start-up by the commands layer, which asks them as the
// agent's command tool. The channels that wait on outside work end their
// wait when the calling turn is cancelled.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// The routers' answer, or none when no router takes the channel.
using WorkflowChannelChain =
    std::function<std::optional<Result<Json>>(AppState& state, std::string_view channel, const Json& payload)>;

// Replaces the process-wide chain (an empty one removes it).
void install_workflow_channel_chain(WorkflowChannelChain chain);

// Every channel a namespace or action of the command tool may send.
std::span<const std::string_view> workflow_channel_names();
bool is_workflow_channel(std::string_view channel);

// The payload with "sessionId", "ownerSessionId" and "toolCallId" added
// where absent (null counts as present), for an object payload of a
// "voice:", "media:", "generation:", "image-gen:" or "video-gen:" channel.
Json augment_workflow_payload(const InteractiveToolContext& ctx, std::string_view channel, Json payload);

// Whether the turn that made the call was cancelled ("chat:cancel" and
// "agent-runs:cancel" mark its session); never for a call without a session.
bool workflow_turn_cancelled(const InteractiveToolContext& ctx);

// How often a wait looks for a cancel of its turn.
inline constexpr std::chrono::milliseconds kTurnCancelPoll{200};

// The listed channels that wait on outside work (a command, an MCP server,
// a download, a media job).
std::span<const std::string_view> waiting_workflow_channel_names();
bool is_waiting_workflow_channel(std::string_view channel);

inline constexpr const char* kWorkflowTurnCancelledPrefix = "workflow channel ended with the cancelled turn: ";

// "workflow channel not handled: <channel>" for a channel outside the list,
// one no router takes, or when no chain is installed. A waiting channel of a
// turn with a session runs on a thread of its own while the call waits for
// it or for the turn's cancel; after a cancel the call answers
// kWorkflowTurnCancelledPrefix and the channel, and the channel's own answer,
// when it comes, is dropped. An answer's pre-written values
// (json/json_prewritten.h) come back expanded into trees.
Result<Json> invoke_workflow_channel(const InteractiveToolContext& ctx, std::string_view channel, const Json& payload);

}  // namespace zarvo
