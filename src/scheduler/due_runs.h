// Queueing the runs that have come due: for every enabled definition whose
// `nextDueAt` has passed and that has no active execution, one execution per
// slot by its missed-run policy, and `nextDueAt` (with its task's `nextRunAt`)
// moved past now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/torvane_records.h"

namespace zarvo {

struct AppStore;

// Further slots caught up besides the due one, and the search bound.
inline constexpr int kCatchUpSlots = 24;
inline constexpr int kSlotSearchSteps = 4096;
// Under "drop" a slot that came due this recently still runs.
inline constexpr int64_t kDropGraceMs = 60'000;

// The execution ids, one per slot run, in definition and slot order.
std::vector<std::string> enqueue_due_job_runs(AppStore& store, int64_t now_ms);

// The slot after `slot_ms` by the definition's source task; none when the
// source gives none.
std::optional<std::string> next_source_slot(const AppStore& store, const TorvaneJobDefinitionRecord& definition,
                                            int64_t slot_ms);

// The first slot after `slot_ms` that lies after now (4096 steps at most).
std::optional<std::string> next_slot_after(const AppStore& store, const TorvaneJobDefinitionRecord& definition,
                                           int64_t slot_ms, int64_t now_ms);

// Writes the slot into the source task's `nextRunAt`.
void sync_source_next_run(AppStore& store, const TorvaneJobDefinitionRecord& definition,
                          const std::optional<std::string>& slot, const std::string& now);

// After the clock was set back: a `nextDueAt` later than the slot computed
// from now takes that slot. Answers whether any definition moved.
bool pull_back_future_due_times(AppStore& store, int64_t now_ms);

// "single", "catchup" or "drop" (trimmed, any case; anything else is "single").
std::string missed_run_policy_of(const TorvaneJobDefinitionRecord& definition);

}  // namespace zarvo
