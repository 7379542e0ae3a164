// Beginning, updating, cancelling and streaming into running chat
// generations' entries, with their trace lines.
#include "llm_transport/chat_runtime_entries.h"

#include <utility>

#include "app_state/app_state.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "logging/host_log.h"

namespace zarvo {

namespace {

using EntryMap = std::map<std::string, ChatRuntimeEntry>;

const char* flag_text(bool flag) { return flag ? "true" : "false"; }

uint64_t entry_now() { return static_cast<uint64_t>(now_millis()); }

std::string state_line(const std::string& session_id, bool processing, bool cancel, const char* error) {
  return "[runtime][state][chat] session=" + session_id + " processing=" + flag_text(processing) +
         " cancel_requested=" + flag_text(cancel) + " error=" + error;
}

// Runs `change` on the session's entry (null when absent) under the lock.
// The trace line is written while the lock is held, so lines of one session
// come out in the order of its writes.
template <class Fn>
Status with_entries(const AppState& state, Fn&& change) {
  if (!state.chat_runtime_state) return ok_status();
  auto done = state.chat_runtime_state->entries.with(std::forward<Fn>(change));
  if (!done.ok()) return std::move(done).take_error();
  return ok_status();
}

bool update_logs(const ChatRuntimeEntry* previous, bool previous_had_partial, const ChatRuntimeEntry& next) {
  if (!previous) return true;
  if (previous->is_processing != next.is_processing) return true;
  if (previous->error != next.error) return true;
  return !previous_had_partial && !next.partial_response.empty();
}

// The update path shared by whole-text and streaming updates: `fill` sets the
// new entry's partial text from the previous one (null when there was none).
// With `unless_cancelled`, an entry whose cancel mark is set is left as it
// is and `fill` is not called.
template <class Fill>
Status put_update(const AppState& state, const std::string& session_id, bool processing,
                  std::optional<std::string> error, Fill&& fill, bool unless_cancelled = false) {
  return with_entries(state, [&](EntryMap& entries) {
    auto found = entries.find(session_id);
    ChatRuntimeEntry* previous = found == entries.end() ? nullptr : &found->second;
    if (unless_cancelled && previous && previous->cancel_requested) return;
    ChatRuntimeEntry next;
    next.session_id = session_id;
    next.is_processing = processing;
    next.error = std::move(error);
    next.cancel_requested = previous && previous->cancel_requested;
    if (previous) next.shown_response = std::move(previous->shown_response);
    next.updated_at = entry_now();
    // Judged before `fill`, which may take the previous text over.
    bool previous_had_partial = previous && !previous->partial_response.empty();
    fill(previous, next);
    bool log = update_logs(previous, previous_had_partial, next);
    if (previous) *previous = std::move(next);
    else previous = &entries.emplace(session_id, std::move(next)).first->second;
    if (log) log_trace(state, runtime_update_trace_line(*previous));
  });
}

}  // namespace

Status begin_chat_runtime_entry(const AppState& state, const std::string& session_id) {
  return with_entries(state, [&](EntryMap& entries) {
    ChatRuntimeEntry entry;
    entry.session_id = session_id;
    entry.is_processing = true;
    entry.updated_at = entry_now();
    entries[session_id] = std::move(entry);
    log_trace(state, state_line(session_id, true, false, "none"));
  });
}

Status update_chat_runtime_entry(const AppState& state, const std::string& session_id, bool processing,
                                 std::string partial_response, std::optional<std::string> error) {
  return put_update(state, session_id, processing, std::move(error), [&](ChatRuntimeEntry*, ChatRuntimeEntry& next) {
    next.partial_response = std::move(partial_response);
  });
}

Status stream_chat_runtime_partial(const AppState& state, const std::string& session_id, std::string_view piece,
                                   bool first_piece) {
  return put_update(state, session_id, true, std::nullopt, [&](ChatRuntimeEntry* previous, ChatRuntimeEntry& next) {
    // The previous entry is replaced right after, so its text is taken over
    // rather than copied: the reply grows in place.
    if (previous && !first_piece) next.partial_response = std::move(previous->partial_response);
    next.partial_response.append(piece);
  });
}

bool stream_chat_runtime_shown(const AppState& state, const std::string& session_id, std::string_view piece,
                               bool first_piece, const std::function<void()>& show) {
  // Without a registry there is no cancel to wait for.
  if (!state.chat_runtime_state) {
    show();
    return true;
  }
  bool shown = false;
  auto fill = [&](ChatRuntimeEntry* previous, ChatRuntimeEntry& next) {
    if (previous && !first_piece) next.partial_response = std::move(previous->partial_response);
    next.partial_response.append(piece);
    // A new round of the turn starts a new paragraph of what was shown.
    if (first_piece && !next.shown_response.empty()) next.shown_response += "\n\n";
    next.shown_response.append(piece);
    show();
    shown = true;
  };
  Status done = put_update(state, session_id, true, std::nullopt, fill, true);
  // A broken registry loses the marks, not the reply.
  if (!done.ok()) {
    show();
    return true;
  }
  return shown;
}

bool send_unless_cancelled(const AppState& state, const std::string& session_id, const std::function<void()>& send) {
  if (!state.chat_runtime_state) {
    send();
    return true;
  }
  bool sent = false;
  Status done = with_entries(state, [&](EntryMap& entries) {
    auto found = entries.find(session_id);
    if (found != entries.end() && found->second.cancel_requested) return;
    send();
    sent = true;
  });
  if (!done.ok()) {
    send();
    return true;
  }
  return sent;
}

std::string chat_runtime_shown_text(const AppState& state, const std::string& session_id) {
  std::string out;
  (void)with_entries(state, [&](EntryMap& entries) {
    auto found = entries.find(session_id);
    if (found != entries.end()) out = found->second.shown_response;
  });
  return out;
}

Status end_chat_runtime_entry(const AppState& state, const std::string& session_id) {
  return with_entries(state, [&](EntryMap& entries) {
    ChatRuntimeEntry& entry = entries[session_id];
    entry.session_id = session_id;
    entry.is_processing = false;
    entry.cancel_requested = true;
    entry.error = "cancelled";
    entry.updated_at = entry_now();
    log_trace(state, state_line(session_id, false, true, "cancelled"));
  });
}

Json chat_runtime_entry_to_value(const ChatRuntimeEntry& entry) {
  return Json{{"sessionId", entry.session_id},
              {"isProcessing", entry.is_processing},
              {"partialResponse", entry.partial_response},
              {"updatedAt", entry.updated_at},
              {"error", entry.error ? Json(*entry.error) : Json(nullptr)},
              {"cancelRequested", entry.cancel_requested}};
}

bool runtime_update_should_log(const ChatRuntimeEntry* previous, const ChatRuntimeEntry& next) {
  return update_logs(previous, previous && !previous->partial_response.empty(), next);
}

std::string runtime_update_trace_line(const ChatRuntimeEntry& entry) {
  return "[runtime][state][chat] session=" + entry.session_id + " processing=" + flag_text(entry.is_processing) +
         " partial_chars=" + std::to_string(text_char_count(entry.partial_response)) +
         " had_partial=" + flag_text(!entry.partial_response.empty()) +
         " error=" + (entry.error ? *entry.error : std::string("none"));
}

}  // namespace zarvo
