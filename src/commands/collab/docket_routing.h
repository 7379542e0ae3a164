// Where a review docket's decision goes: by the kind of its proposed action to
// the feature that owns the action (a CLI escalation, a torvane task draft, a
// waiting agent, the team task board). What the owner needs (its item's id,
// a CLI scope) is checked before the decision is recorded.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/collab_records.h"

namespace zarvo {

struct AppState;

// The CLI runtime's router, handed in (tests give their own).
using CliEscalationRouter = std::function<ChannelOutcome(AppState&, std::string_view channel, const Json& payload)>;
ChannelOutcome route_cli_escalation_channel(AppState& state, std::string_view channel, const Json& payload);

struct DocketRoute {
  std::string kind;  // the action's kind as given, "none" without one
  std::string decision;
  std::optional<std::string> target_id;  // the escalation or draft
  std::string scope;                     // of an approved escalation
  std::optional<std::string> comment;
};

// Checks the owner's needs for `decision` on the pending docket.
Result<DocketRoute> plan_docket_route(const ReviewDocketRecord& docket, const std::string& decision,
                                      const std::optional<std::string>& selected_option_id,
                                      const std::optional<std::string>& comment);
// Hands the decision to its owner; the action result, with status "failed"
// and the owner's text as message when the owner refused it.
Json run_docket_route(AppState& state, const DocketRoute& route, const CliEscalationRouter& cli);

std::string_view proposed_action_kind(const Json& proposed_action);

}  // namespace zarvo
