// The chat sessions torvane turns run in: one singleton session per space
// and one automation session per scheduled or long-cycle task and space,
// both stamped with the torvane metadata that makes their turns torvane turns.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "records/chat_records.h"

namespace zarvo {

struct AppState;

// "torvane-singleton:<space id>".
std::string torvane_singleton_context_id(const std::string& space_id);
// "context-session:torvane:" + the flat form of the singleton context id.
std::string torvane_singleton_session_id(const std::string& space_id);
// "context-session:torvane:" + the flat form of
// "automation:<space>:<kind>:<id>".
std::string torvane_automation_session_id(const std::string& space_id, const std::string& kind, const std::string& id);
// The title trimmed, or "Torvane 自动化".
std::string torvane_automation_title(const std::string& title);

// The context fields, "surface", "runtimeSurface", "runtimeMode" and a new
// "torvaneContext"; other metadata keys stay.
void mark_torvane_session(ChatSessionRecord& session, const std::string& space_id, const std::string& context_id,
                          const std::optional<std::string>& automation_kind,
                          const std::optional<std::string>& automation_id);

// Finds or creates the session (an existing one keeps its title), stamps it
// and its updatedAt; the session id out. The space id is the context id's
// rest after "torvane-singleton:", else "default".
Result<std::string> ensure_torvane_turn_session(AppState& state, const std::string& session_id,
                                                const std::string& title, const std::string& context_id,
                                                const std::optional<std::string>& automation_kind,
                                                const std::optional<std::string>& automation_id);
// The same with the space id given.
Result<std::string> upsert_torvane_automation_session(AppState& state, const std::string& session_id,
                                                      const std::string& title, const std::string& space_id,
                                                      const std::string& context_id,
                                                      const std::optional<std::string>& automation_kind,
                                                      const std::optional<std::string>& automation_id);
// The task's automation session of the active space (the singleton session
// when kind or id is blank).
Result<std::string> ensure_torvane_automation_session(AppState& state,
                                                      const std::optional<std::string>& automation_kind,
                                                      const std::optional<std::string>& automation_id,
                                                      const std::string& title);

}  // namespace zarvo
