// Beginning, updating, cancelling and streaming into the running chat
// generations' entries (app_state/chat_runtime_state.h), with their trace
// lines, and the entries as the front end sees them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/chat_runtime_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// A fresh processing entry, replacing any earlier one (which clears a cancel).
Status begin_chat_runtime_entry(const AppState& state, const std::string& session_id);
// Replaces the entry with the given flag, text and error, keeping its cancel
// mark; creates it when absent.
Status update_chat_runtime_entry(const AppState& state, const std::string& session_id, bool processing,
                                 std::string partial_response, std::optional<std::string> error);
// The streaming form of an update with processing on and no error: the
// partial text becomes `piece` when `first_piece`, else grows by `piece`.
// Each call costs the length of its piece, not of the whole reply.
Status stream_chat_runtime_partial(const AppState& state, const std::string& session_id, std::string_view piece,
                                   bool first_piece);
// A piece of the reply the window is to show: unless the session's cancel
// mark is set, the partial text grows as stream_chat_runtime_partial grows
// it, the piece joins the text shown in this turn (a first piece after
// earlier rounds a paragraph apart) and `show` sends it, all under the
// registry's lock, so no piece is sent after a cancel was marked and the
// shown text is exactly what was sent. False (nothing sent) after a cancel.
bool stream_chat_runtime_shown(const AppState& state, const std::string& session_id, std::string_view piece,
                               bool first_piece, const std::function<void()>& show);
// Runs `send` (another piece for the window, such as thought text) under the
// registry's lock unless the session's cancel mark is set; whether it ran.
bool send_unless_cancelled(const AppState& state, const std::string& session_id, const std::function<void()>& send);
// The reply text the window was sent in the session's turn; empty without
// an entry.
std::string chat_runtime_shown_text(const AppState& state, const std::string& session_id);
// Marks a cancel: not processing, error "cancelled", the cancel mark set and
// the partial text kept; creates the entry when absent.
Status end_chat_runtime_entry(const AppState& state, const std::string& session_id);
// The entry as the front end sees it: its six fields under their camelCase
// names, `error` null while none.
Json chat_runtime_entry_to_value(const ChatRuntimeEntry& entry);

// Whether an update writes its trace line, judged against the entry it
// replaces: always without one, when the processing flag or the error
// changed, else only when the partial text stops being empty.
bool runtime_update_should_log(const ChatRuntimeEntry* previous, const ChatRuntimeEntry& next);
// The trace line of an update: processing, the partial text's character
// count, whether it has any, and the error ("none").
std::string runtime_update_trace_line(const ChatRuntimeEntry& entry);

}  // namespace zarvo
