// The background memory maintenance: a pass that shows a model the memories,
// their recent history and the recent conversations and applies the changes
// it answers with, and the scan a finished chat turn records.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/memory_records.h"

namespace zarvo {

struct AppState;

// The newest history entries a pass shows the model; older ones are left
// out so the prompt does not grow with every change ever made.
inline constexpr size_t kMaintenanceHistoryEntries = 200;

struct MaintenanceInputs {
  std::vector<UserMemoryRecord> active;
  std::vector<UserMemoryRecord> archived;
  // The newest `kMaintenanceHistoryEntries` entries, oldest first.
  std::vector<MemoryHistoryRecord> history;
  std::vector<Json> recent_conversations;
};

struct MaintenanceSnapshot {
  Json settings;
  MaintenanceInputs inputs;
  // The space whose memories the inputs are.
  std::string space_id;
};

// The settings copy and the inputs, in one hold of the store lock.
Result<MaintenanceSnapshot> snapshot_maintenance_inputs(AppState& state);

// The user text of a pass: the prompt template (or its built-in stand-in)
// filled with the eleven variables.
std::string maintenance_prompt(const std::string& template_text, const std::string& trigger_reason,
                               const std::string& current_date, int64_t pending_count, const MaintenanceInputs& inputs);

// After a pass whose model call failed, the passes that changes start
// ("mutation") wait this long, unless the settings change meanwhile (a model,
// a key or an address set again): a model that cannot be reached is not
// shown every memory again on each add. Every other pass runs as asked.
inline constexpr std::chrono::minutes kFailedPassBackOff{5};

// One pass with this trigger reason ("manual", "mutation", "periodic",
// "query-after"): the completed status, the skipped outcome of a "periodic"
// pass with nothing to maintain or of a "mutation" pass within the back-off
// of a failed one (the pending count stays), or the error of the snapshot,
// the memory folder or the model call, or of a write of the changes the
// actions made (the memory files, the store), which are then taken back.
// Passes run one at a time; a second waits.
Result<Json> run_memory_maintenance(AppState& state, const std::string& trigger_reason);

// Records the scan after a completed turn with this reply (the next pass
// due sooner after a long reply); errors are dropped.
void maintenance_scan_task(AppState& state, const std::string& reply);

}  // namespace zarvo
