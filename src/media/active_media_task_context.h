// The active media task of a chat session (a voice-over script turned into
// speech, a talking-head video): given in the session's metadata or derived
// from its recent messages, shown in the prompt as "Active Media Task:", and
// guarding "voice:speech" against a voice or script that leaves it. Pure
// reads of the store; the caller holds the store lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct AppStore;

std::optional<Json> find_active_media_task(const AppStore& store, const std::optional<std::string>& session_id);
// The prompt section, empty without an active task.
std::string render_active_media_task_context(const AppStore& store, const std::optional<std::string>& session_id);

// Checks a "voice:speech" payload against its session's active media task:
// none when the request may go on, else the mismatch error object.
std::optional<Json> check_active_media_task_speech(const AppStore& store, const Json& payload);

// Each segment's "input" text, else its "text"; segments with neither skipped.
std::vector<std::string> speech_segment_texts(const Json& segments);
std::vector<std::string> char_bigrams(std::string_view text);
std::string truncate_chars_dots(std::string_view text, size_t count);

}  // namespace zarvo
