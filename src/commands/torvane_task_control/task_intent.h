// Reading the description of a torvane task that a caller hands in: the front
// end, the runner's own task channels and the agent all send loose shapes
// (the intent wrapped in `intent` or the payload itself, alias keys), which
// this turns into one checked `TaskIntentSchema`. It touches no stored state.
#pragma once

#include "core/result.h"
#include "json/json_write.h"
#include "scheduler/task_policy_records.h"

namespace zarvo {

// The largest `metadata` an intent may carry, as compact JSON text.
inline constexpr size_t kMaxTaskMetadataBytes = size_t{1} << 20;

// The wrapper resolved, alias keys completed (`cron` from `schedule`, `goal`
// from `description`, `prompt` from `message` else `description`, `actionType`
// from `type`, each only while its key is absent), read as the record, the
// kind's defaults filled (kind, name, owner scope, action type) and checked:
// a scheduled intent needs a prompt or goal, a long-cycle one an objective and
// a step prompt. Errors: "invalid task intent: " and the reader's message,
// "scheduled 任务至少需要 prompt 或 goal", "long_cycle 需要 objective",
// "long_cycle 需要 stepPrompt", and "任务数据过深或过大" for a `metadata` the
// store could not hold.
Result<TaskIntentSchema> parse_task_intent(const Json& payload);

// "任务数据过深或过大" when `metadata` nests deeper than the store can write
// or is larger than kMaxTaskMetadataBytes; the same check guards patches.
Status check_task_metadata_size(const Json& metadata);

}  // namespace zarvo
