// The task policy: judges a task intent against the stored job definitions
// before it may become one. It normalises the schedule, identifies the task
// by its fingerprint, finds stored definitions of the same owner scope that
// it repeats or resembles, applies the rules (pending confirmations, minimum
// frequency, high-risk actions, cooldown after repeated failures) and answers
// with a preview bound by a signature and a token. It keeps no state and
// changes nothing: the same intent, definitions and time give the same
// preview. The caller holds the store for the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/boxed_list.h"
#include "core/result.h"
#include "scheduler/task_policy_records.h"

namespace zarvo {

struct TorvaneJobDefinitionRecord;

// The only errors are the schedule's.
Result<TaskPreviewResult> evaluate_task_policy(const BoxedList<TorvaneJobDefinitionRecord>& definitions,
                                               const TaskIntentSchema& intent, int64_t now_ms);

// The summary of a stored definition of the intent's owner scope whose
// fingerprint or action type is the intent's; none otherwise.
std::optional<TaskConflictSummary> conflict_summary_for_definition(const TorvaneJobDefinitionRecord& definition,
                                                                   const TaskIntentSchema& intent,
                                                                   const std::string& fingerprint);

// "delete", "external_send", "media_publish", "publish" or "write_file",
// trimmed, in any letter case.
bool is_high_risk_action(std::string_view action_type);

}  // namespace zarvo
