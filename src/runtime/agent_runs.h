// The store side of agent runs: starting one, recording its progress,
// finishing it (with the status read from an error text when it failed),
// finding a session's active run, closing a session's runs, and marking the
// runs a previous process left running as interrupted. Every function works
// on a store whose lock the caller holds; nothing here saves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "runtime/runtime_records.h"

namespace zarvo {

struct AppStore;

// "queued", "starting", "running", "cancelling" and "waiting_approval".
bool is_active_agent_run_status(std::string_view status);

struct AgentRunStart {
  std::string source;
  std::string runtime_mode;
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> parent_run_id;
  std::optional<std::string> role_id;
  std::optional<std::string> input_summary;
  Json metadata = Json::object();
};

// Appends a run, queued and at once running (phase "starting"), with its two
// events; the input summary keeps its first 500 characters. A copy out.
AgentRunRecord start_agent_run(AppStore& store, const AgentRunStart& start);
// Sets the run's progress phase and message and records a "progress" event;
// an unknown id changes nothing.
void record_agent_run_progress(AppStore& store, const std::string& run_id, const std::string& phase,
                               const std::optional<std::string>& message, const std::optional<Json>& payload);
// Finishes the run as "completed", "failed" or "cancelled" (any other text
// counts as "failed"); an unknown id changes nothing.
void finish_agent_run(AppStore& store, const std::string& run_id, std::string_view status,
                      const std::optional<std::string>& output_summary, const std::optional<std::string>& error);
// Finishes the run as "cancelled" when the lower-cased text names a cancel,
// else as "failed", with the text as its error.
void classify_agent_run_error(AppStore& store, const std::string& run_id, const std::string& error);
// The session's newest active run of one of these sources (the later one of
// equal update times); none.
std::optional<AgentRunRecord> find_agent_run_for_session(const AppStore& store, const std::string& session_id,
                                                         const std::vector<std::string_view>& sources);
// Every active run of the session, whatever its source, goes "cancelling" and
// then "cancelled" with the message (default "agent run cancelled") as its
// output summary. The number closed out.
size_t close_agent_runs_for_session(AppStore& store, const std::string& session_id,
                                    const std::optional<std::string>& message);
// Finishes every active run as failed with the reason; the number out.
size_t mark_interrupted_agent_runs(AppStore& store, const std::string& reason);

}  // namespace zarvo
