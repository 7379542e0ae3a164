// Taking a finished child's output into the records: a route checkpoint in
// its session, its runtime task completed with the output as artifact and
// checkpoint, a "completed" trace, and, for a member of a collaboration
// session, the completion report claiming its task done and the review
// docket asking the user to accept that claim.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/runtime_events.h"
#include "json/json_write.h"
#include "records/runtime_records.h"
#include "subagents/output_contract.h"
#include "subagents/policy.h"
#include "subagents/subagent_children.h"

namespace zarvo {

struct AppStore;

// Characters of a child's summary kept as its preview.
inline constexpr size_t kSubagentSummaryPreviewChars = 280;

// A value for a log line: line feeds written as "\n", then at most `limit`
// characters followed by "..." when longer.
std::string log_preview(std::string_view text, size_t limit);

struct SubagentIntake {
  const SubagentChildIdentity& identity;
  const IntentRoute& child_route;
  const SubagentSpawnSpec& spec;
  const SubagentOutput& output;
  std::string summary_preview;
};

// An event collected under the store lock, sent once it is released, so a
// slow event reader never holds the store.
struct PendingRuntimeEvent {
  std::string event_type;
  OptText session_id;
  OptText task_id;
  Json payload;
};

// Records the output on the locked store; never fails. The events to send
// after the lock is released come back.
std::vector<PendingRuntimeEvent> ingest_subagent_output(AppStore& store, const SubagentIntake& intake);

// The completion report and the review docket of a member's output, on the
// locked store; a failing step ends it silently. The docket's event, if one
// was created.
std::optional<PendingRuntimeEvent> submit_subagent_completion_review(AppStore& store, const SubagentIntake& intake);

void emit_pending_runtime_events(const AppState& app, const std::vector<PendingRuntimeEvent>& events);

}  // namespace zarvo
