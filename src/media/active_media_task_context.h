// The "Active Media Task:" prompt section of a session's running media task.
// Media tasks are not tracked per session yet, so the section is empty.
#pragma once

#include <optional>
#include <string>

namespace zarvo {

struct AppStore;

// Store lock held by the caller.
std::string render_active_media_task_context(const AppStore& store, const std::optional<std::string>& session_id);

}  // namespace zarvo
