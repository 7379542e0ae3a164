// Running a route's team of roles as real subagents, each in a chat session
// of its own inside a collaboration session. Real subagents are not part of
// this build: every spawn fails with "real subagents not available".
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "runtime/runtime_records.h"

namespace zarvo {

inline constexpr const char* kRealSubagentsUnavailable = "real subagents not available";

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
};

// The team's outputs ({"outputs", "promptSection", "runtimeMode"}) once its
// members ran; for now always the failure "real subagents not available".
Result<Json> spawn_subagents(AppState& state, const SubagentSpawnRequest& request);

}  // namespace zarvo
