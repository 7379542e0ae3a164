// The store side of agent runs: starting one, recording its progress, asking
// for its cancel, finishing it (with the status read from an error text when
// it failed), finding a session's active run, closing a session's runs,
// marking the runs a previous process left active as failed, and the four
// listings. Every function works on a store whose lock the caller holds;
// nothing here locks, saves or notifies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "records/runtime_records.h"

namespace zarvo {

struct AppStore;

// Log lines one run keeps; a line past them removes that run's oldest.
inline constexpr size_t kAgentRunLogLimit = 200;

// "queued", "starting", "running", "cancelling" and "waiting_approval".
bool is_active_agent_run_status(std::string_view status);
// "completed", "failed" and "cancelled".
bool is_final_agent_run_status(std::string_view status);

// The text trimmed of Unicode white space and cut to `count` characters,
// "..." added when anything was cut.
std::string clip_run_text(std::string_view text, size_t count);

struct AgentRunStart {
  std::string source;
  std::string runtime_mode;
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> parent_run_id;
  std::optional<std::string> role_id;
  std::optional<std::string> input_summary;
  Json metadata;
};

// Appends a run, queued and at once running (phase "starting"), with its two
// events and two "info" lines; the input summary clipped to 500 characters,
// the root that of its parent (the parent id itself when the parent has
// none or is unknown, its own id without a parent). A copy out.
AgentRunRecord start_agent_run(AppStore& store, const AgentRunStart& start);
// Sets the run's progress phase and message (none clears it) and records a
// "progress" event with the payload; false (nothing changed) for an unknown id.
bool record_agent_run_progress(AppStore& store, const std::string& run_id, const std::string& phase,
                               const std::optional<std::string>& message, const std::optional<Json>& payload);
// A run not yet final goes "cancelling" with the reason (or "agent run
// cancellation requested") as its message, an event and a "warn" line; a
// final run is left alone. False only for an unknown id.
bool request_agent_run_cancel(AppStore& store, const std::string& run_id, const std::optional<std::string>& reason);
// Finishes the run as "completed", "failed" or "cancelled" (any other text
// counts as "failed"), whatever its status was; false for an unknown id.
bool finish_agent_run(AppStore& store, const std::string& run_id, std::string_view status,
                      const std::optional<std::string>& summary, const std::optional<std::string>& error);
// Finishes the run as "cancelled" when the lower-cased text contains
// "cancel", else as "failed", with the text as its error.
void classify_agent_run_error(AppStore& store, const std::string& run_id, const std::string& error);
// The session's most recently updated active run of one of these sources
// (any source when the list is empty; the later one of equal update times);
// none.
std::optional<AgentRunRecord> find_agent_run_for_session(const AppStore& store, const std::string& session_id,
                                                         const std::vector<std::string_view>& sources);
// Every active run of the session, whatever its source: a cancel request
// with the reason, then "cancelled" with the reason (default "agent run
// cancelled") as its summary. The number closed out.
size_t close_agent_runs_for_session(AppStore& store, const std::string& session_id,
                                    const std::optional<std::string>& reason);
// Finishes every active run as failed with the reason; the number out.
size_t mark_interrupted_agent_runs(AppStore& store, const std::string& reason);

// The runs with this status (all without one), most recently updated first
// (equal times in list order), the first `limit` of them (0: all).
std::vector<AgentRunRecord> list_agent_runs(const AppStore& store, const std::optional<std::string>& status,
                                            size_t limit);
// The active runs, ordered and cut the same way.
std::vector<AgentRunRecord> list_active_agent_runs(const AppStore& store, size_t limit);
// The run's events, oldest first (equal times in list order), the newest
// `limit` of them (0: all).
std::vector<AgentRunEventRecord> list_agent_run_events(const AppStore& store, const std::string& run_id, size_t limit);
// The run's log lines, selected and ordered the same way.
std::vector<AgentRunLogRecord> list_agent_run_logs(const AppStore& store, const std::string& run_id, size_t limit);
// The run with this id, to change in place (a step's own fields, such as the
// starter's metadata); null when there is none.
AgentRunRecord* agent_run_to_change(AppStore& store, const std::string& run_id);
// The run with this id, a copy; none.
std::optional<AgentRunRecord> find_agent_run(const AppStore& store, const std::string& run_id);

}  // namespace zarvo
