// What the agent run operations keep beside the store's three run lists so a
// step costs what it changes, not the history: the positions of the runs
// that may still be active, and each run's number of log lines. The store
// holds it as an UnsavedIndex (a copy or a moved-from store starts stale);
// each part is checked against its list's length before use and counted
// again from the list when something else changed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarvo {

struct AppStore;

struct AgentRunIndex {
  static constexpr size_t kStale = static_cast<size_t>(-1);

  // The length of `agentRuns` that `maybe_active` describes, and the
  // positions of the runs that were active when last seen (a run that has
  // ended since is dropped when next met).
  size_t runs_counted = kStale;
  std::vector<uint32_t> maybe_active;
  // The length of `agentRunLogs` that `log_lines` describes, and the lines
  // each run holds in it.
  size_t logs_counted = kStale;
  std::unordered_map<std::string, size_t> log_lines;
  // The length of `agentRunEvents` that `event_positions` describes, and
  // where each run's events stand in it (the list only grows at its end).
  size_t events_counted = kStale;
  std::unordered_map<std::string, std::vector<uint32_t>> event_positions;

  void clear() {
    runs_counted = kStale;
    maybe_active.clear();
    logs_counted = kStale;
    log_lines.clear();
    events_counted = kStale;
    event_positions.clear();
  }
};

// The store's index, for the agent run operations under the store lock
// (a lookup of a const store brings it up to date too).
AgentRunIndex& agent_run_index(const AppStore& store);

}  // namespace zarvo
