// The executor's own "editor" tool: the model works on one manuscript
// package (read and write its script, edit its timeline, steer what the
// manuscript editor shows) through the manuscripts channels, and the front
// end hears of each change through a checkpoint.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "agent_host/editor_guards.h"
#include "agent_host/tool_result_decoration.h"
#include "core/result.h"
#include "tools/tool_route.h"

namespace zarvo {

struct EditorToolOptions {
  ManuscriptsChannelRouter router;
  // How long script_confirm waits for the user's answer, and how often it
  // looks; an unanswered request counts as refused.
  std::chrono::milliseconds confirm_limit{std::chrono::minutes(10)};
  std::chrono::milliseconds confirm_poll{std::chrono::milliseconds(50)};
};

// A success is returned undecorated (the executor stamps it); an error is
// plain or already enveloped, as each case requires.
Result<Json> run_editor_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                             const ToolDecoration& decoration, const EditorToolOptions& options);

// How the standard editor tool reaches the manuscripts channels: the route is
// handed in at start-up (the channels sit above this tier). Nothing answers
// for a channel the route does not take.
using EditorManuscriptsRoute =
    std::function<std::optional<Result<Json>>(AppState& state, const std::string& channel, Json payload)>;
void install_editor_manuscripts_route(EditorManuscriptsRoute route);

// The editor tool as the executor's standard target, over the installed
// route; without one every channel call ends in the not-handled text.
Result<Json> run_standard_editor_tool(const InteractiveToolContext& ctx, const ToolRouteOutcome& route,
                                      const ToolDecoration& decoration);

}  // namespace zarvo
