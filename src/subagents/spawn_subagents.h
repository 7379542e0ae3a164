// Running a route's team of roles as real subagents, each in a chat session
// of its own inside a collaboration session. Children run on an executor of
// their own (never on the blocking pool the spawner may wait on): at most
// eight run app-wide, later ones wait in arrival order, and at most four
// spawns run at once.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/runtime_records.h"

namespace zarvo {

inline constexpr size_t kSubagentExecutorSlots = 8;
inline constexpr int kMaxRunningSubagentSpawns = 4;
inline constexpr size_t kMaxSubagentChildrenPerSpawn = 16;
inline constexpr size_t kMaxSubagentChildrenPerStage = 4;
inline constexpr const char* kSubagentSpawnsBusy = "subagent spawns busy: 4 running";
inline constexpr const char* kSubagentSpawnCancelled = "subagent spawn cancelled";
inline constexpr std::chrono::milliseconds kSubagentChildLimit{600'000};
inline constexpr std::chrono::milliseconds kSubagentSpawnLimit{1'800'000};
// Test knobs shortening the two limits.
inline constexpr const char* kSubagentChildLimitKnob = "ZARVO_SUBAGENT_CHILD_TIMEOUT_MS";
inline constexpr const char* kSubagentSpawnLimitKnob = "ZARVO_SUBAGENT_SPAWN_TIMEOUT_MS";

struct SubagentSpawnRequest {
  Json settings;
  std::string runtime_mode;
  // The spawning task's id; a runtime query passes its session key.
  std::string task_id;
  std::optional<std::string> owner_session_id;
  IntentRoute route;
  std::string request_text;
  Json metadata;
  Json model_config;
  // Polled while children run: true ends the spawn with "subagent spawn
  // cancelled", cancelling every child.
  std::function<bool()> cancelled;
  // A local program started the work that spawns: its children run as
  // that program's work.
  bool from_local_program = false;
};

// "subagent child timed out after 600 s" (the limit in milliseconds when it
// is no whole number of seconds).
std::string subagent_child_timeout_text(std::chrono::milliseconds limit);
std::string subagent_spawn_timeout_text(std::chrono::milliseconds limit);

// Whether this thread runs a subagent child: a child never spawns.
bool on_subagent_executor();

// The orderly exit: every running spawn is cancelled as by its caller, and
// the exit waits at most `wait` for them to end. Whether they all ended.
inline constexpr std::chrono::milliseconds kSubagentExitWait{5000};
bool end_subagent_spawns_at_exit(std::chrono::milliseconds wait = kSubagentExitWait);

// The team's outputs ({"outputs", "promptSection", "runtimeMode"}) once every
// stage ran, or the error that ended the spawn. Blocks the calling thread.
Result<Json> spawn_subagents(AppState& state, const SubagentSpawnRequest& request);

}  // namespace zarvo
