// The review docket channels. Every docket is mirrored by a pending approval
// whose id is the docket's; a decision, skip or archive resolves it, wakes the
// features waiting on the docket and then sends "runtime:review-docket-changed".
// Only the person at the window decides: the bodies for the agent's command
// tool and outside callers refuse deciding, skipping and archiving, and
// creating a docket for a CLI escalation or a torvane draft.
#pragma once

#include "app_state/app_state.h"
#include "commands/collab/docket_routing.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Creates the docket, registers its approval and announces it; the docket.
// Owners of escalations and drafts call it for their own dockets.
Result<Json> create_review_docket_command(AppState& state, const Json& payload);
Result<Json> decide_review_docket_command(AppState& state, const Json& payload, const CliEscalationRouter& cli);
Result<Json> close_review_docket_command(AppState& state, const Json& payload, const std::string& status);

Result<Json> team_runtime_create_review_docket(AppState& state, const Json& payload);
Result<Json> team_runtime_create_review_docket_outside(AppState& state, const Json& payload);
Result<Json> team_runtime_decide_review_docket(AppState& state, const Json& payload);
Result<Json> team_runtime_skip_review_docket(AppState& state, const Json& payload);
Result<Json> team_runtime_archive_review_docket(AppState& state, const Json& payload);
Result<Json> team_runtime_get_review_docket(AppState& state, const Json& payload);
Result<Json> team_runtime_list_review_dockets(AppState& state, const Json& payload);
Result<Json> team_runtime_review_docket_stats(AppState& state, const Json& payload);

inline constexpr std::string_view kOwnerDocketRefused = "CLI 权限与 Torvane 草稿的审批项只能由其所属功能创建";

}  // namespace zarvo
