// The short title a chat session gets after its first turn: built locally
// from the first message (or an attached file's name), then asked of the
// model, and stored only while the session still has no title of its own.
// Runs detached from the send; failures only reach the error output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// Blank, or "New Chat" in any ASCII letter case, once trimmed.
bool is_default_session_title(std::string_view title);
// The first non-blank line, white space collapsed, quotes and full-width
// punctuation stripped from both ends and heading or list marks from the
// start; its first 24 characters, or none when nothing or a default is left.
std::optional<std::string> normalize_session_title(std::string_view text);
// The file name, without folders and extension, of the first non-blank
// title, name, fileName, filename, label or path of an attachment object.
std::optional<std::string> attachment_title(const std::optional<Json>& attachment);

// The prompt texts the model is asked with.
std::string session_title_system_text();
std::string session_title_user_text(std::string_view message, const std::optional<std::string>& attachment_title);

struct TitleCheck {
  Json settings;
  bool needs_title = false;
};
// True only when the session has a default title and this is its first
// turn: exactly one user message, or the first reply after earlier turns
// that failed (several user messages and one assistant message).
Result<TitleCheck> check_session_needs_title(const AppState& state, const std::string& session_id);
// Stores the title while the session's title is still a default one; the
// stored title out, none when nothing changed.
Result<std::optional<std::string>> apply_generated_session_title(AppState& state, const std::string& session_id,
                                                                 const std::string& title);

// Steps of the job on this thread; emits "chat.session_title_updated" when a
// title was stored.
Status generate_chat_session_title(AppState& state, const std::string& session_id, const std::string& message,
                                   const std::optional<Json>& attachment, const std::optional<Json>& model_config);
// The job in a detached task of the state; an error goes to the error output
// as "[chat title] failed for session <id>: <error>".
void spawn_session_title_generation(AppState& state, const std::string& session_id, const std::string& message,
                                    const std::optional<Json>& attachment, const std::optional<Json>& model_config);

}  // namespace zarvo
