// The first step of a torvane task: the proposed task judged by the task
// policy against every stored job definition (pending drafts included). A
// preview changes nothing; it answers with the verdict, the normalised
// schedule and the token the draft step asks for, and announces itself as a
// "task.previewed" checkpoint.
#pragma once

#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "scheduler/task_policy_records.h"

namespace zarvo {

struct AppState;

// The intent (under `intent` or the payload itself) evaluated now, under the
// store lock. The answer: success, decision, policyDecision, previewToken,
// previewRunAt, policyWarnings, rejectionReasons, conflictTasks,
// requiresConfirmation (always true: only the user turns a preview into a
// task), definitionFingerprint, policySignature, normalized. A "reject"
// verdict is an answer, not a failure.
Result<Json> preview_torvane_task(AppState& state, const Json& payload);

// The verdict's conflicting tasks in their JSON form, in order.
Json conflict_tasks_value(const std::vector<TaskConflictSummary>& conflicts);

// How a draft's docket cites the tasks its verdict conflicts with: kind
// "conflict_task", definitionId, title, lifecycleState, in the verdict's order.
Json conflict_task_evidence_refs(const std::vector<TaskConflictSummary>& conflicts);

}  // namespace zarvo
