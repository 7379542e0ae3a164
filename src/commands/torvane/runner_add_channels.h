// "torvane:runner-add-scheduled" and "torvane:runner-add-long-cycle": the
// runner panel's form turned into a task intent and carried through the task
// contract. The window's user gets the task at once; the agent's command tool
// and outside callers get a draft with its review docket, which only the user
// confirms.
#pragma once

#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"
#include "scheduler/task_policy_records.h"

namespace zarvo {

struct AppState;

// The intents the two forms describe (every field optional; texts trimmed,
// integers whole numbers, `weekdays` the integers of an array, `metadata` as
// given), made by the panel's user.
TaskIntentSchema scheduled_task_intent_from_form(const Json& payload);
TaskIntentSchema long_cycle_task_intent_from_form(const Json& payload);

// Window: {success, task}, the task switched off when `enabled` is the
// boolean false. Anyone else: {success, draftId, definition, preview}.
Result<Json> add_torvane_scheduled_task(AppState& state, const Json& payload, ChannelCaller caller);
Result<Json> add_torvane_long_cycle_task(AppState& state, const Json& payload, ChannelCaller caller);

}  // namespace zarvo
