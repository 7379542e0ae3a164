// The "Active Media Task:" prompt section of a session's running media task.
// Media tasks are not tracked per session yet, so the section is empty.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

struct AppStore;

// Store lock held by the caller.
std::string render_active_media_task_context(const AppStore& store, const std::optional<std::string>& session_id);

// Checks a "voice:speech" payload against its session's active media task:
// none when the request may go on, else the mismatch error object. Store
// lock held by the caller.
std::optional<Json> check_active_media_task_speech(const AppStore& store, const Json& payload);

}  // namespace zarvo
