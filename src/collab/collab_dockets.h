// Review dockets: items that wait for the user's decision. Creating one bound
// to a task puts the task into review; deciding it records one decision and
// moves the task on (by the docket's own mapping or the default table);
// skipping and archiving close a pending docket without a decision. The
// caller holds the store lock; nothing here locks, saves or emits, and the
// caller resolves the docket's approval and wakes its waiters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/collab_records.h"

namespace zarvo {

struct AppStore;

Result<ReviewDocketRecord> collab_create_review_docket(AppStore& store, const Json& payload);
// The task step is checked first: when it is refused, the docket stays pending
// and no decision is stored.
Result<ReviewDecisionRecord> collab_decide_review_docket(AppStore& store, const Json& payload);
// Skips or archives a pending docket; any other docket comes back unchanged.
Result<ReviewDocketRecord> collab_set_docket_status(AppStore& store, const Json& payload, const std::string& status);
// The dockets a payload's filters (status, sourceKind, taskId, sessionId)
// keep, pending first, then newest first, cut to a limit of 1 or more.
std::vector<ReviewDocketRecord> collab_list_review_dockets(const AppStore& store, const Json& payload);
// The same dockets where the store holds them, in that order.
std::vector<const ReviewDocketRecord*> collab_review_docket_order(const AppStore& store, const Json& payload);
Json collab_review_docket_stats(const AppStore& store);
std::optional<std::string> review_decision_task_status(const std::optional<std::string>& task_status,
                                                       const ReviewDocketRecord& docket, std::string_view decision);
// "approved", "rejected", "changes_requested" or "skipped" for the words a
// decision may be given in; none for any other.
std::optional<std::string> normalize_review_decision(std::string_view input);

// The docket to change in place (the store writer is told it changed); read
// through the const store to leave it untold.
ReviewDocketRecord* find_review_docket(AppStore& store, std::string_view docket_id);
const ReviewDocketRecord* find_review_docket(const AppStore& store, std::string_view docket_id);

}  // namespace zarvo
