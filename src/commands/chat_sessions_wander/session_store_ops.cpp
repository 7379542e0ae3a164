// The chat session store operations.
#include "commands/chat_sessions_wander/session_store_ops.h"

#include <algorithm>
#include <set>
#include <utility>

#include "app_state/session_list_order.h"
#include "app_state/session_lookup.h"
#include "app_state/session_record_marks.h"
#include "app_state/session_files.h"
#include "app_state/session_store.h"
#include "app_state/store_access.h"
#include "app_state/store_undo.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "json/json_prewritten.h"
#include "records/record_value_text.h"
#include "records/session_context_record.h"
#include "records/session_runtime_records.h"
#include "session/chat_session_lifecycle.h"

namespace zarvo {

namespace {

constexpr std::string_view kSessionTitleField = "会话标题";

std::optional<size_t> position_of(const AppStore& store, const std::string& session_id) {
  const auto& sessions = store_list<ChatSessionRecord>(store);
  for (size_t i = 0; i < sessions.size(); ++i)
    if (sessions[i].id == session_id) return i;
  return std::nullopt;
}

void note_timed(AppStore& store, const std::string& session_id) {
  if (auto at = position_of(store, session_id)) note_session_timed(store, *at);
}

// Under the store lock: saves copied before this moment leave the session alone.
void note_removed(AppState& state, AppStore& store, const std::string& session_id) {
  note_store_session_removed(store, state.store_path, session_id);
}

template <class Row>
void erase_rows_of(AppStore& store, const std::string& session_id) {
  std::erase_if(store_list<Row>(store), [&](const Row& row) { return row.session_id == session_id; });
}

}  // namespace

Result<Json> list_chat_sessions(AppState& state) {
  // Written as text under the lock, straight from the stored records: a
  // tree of 10,000 sessions would be built, written and freed for one reply.
  auto written = with_store(state, [](const AppStore& store) {
    const auto& sessions = store_list<ChatSessionRecord>(store);
    std::vector<const ChatSessionRecord*> listed;
    listed.reserve(sessions.size());
    for (uint32_t p : chat_session_order(store)) listed.push_back(&sessions[p]);
    std::string text;
    write_value_text_array(text, listed);
    return text;
  });
  if (!written.ok()) return std::move(written).take_error();
  return prewritten_json_of_text(*written);
}

Result<std::optional<std::string>> resolve_session_id_locked(const AppState& state,
                                                             const std::optional<std::string>& session_id) {
  return with_store(state, [&](const AppStore& store) { return resolve_session_id_or_latest(store, session_id); });
}

Result<StoredSessionMessages> stored_session_messages(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) {
    StoredSessionMessages out;
    out.whole = session_records_whole(store, session_id);
    std::set<std::string> seen;
    for (const auto& message : store_list<ChatMessageRecord>(store)) {
      if (message.session_id != session_id || (message.role != "user" && message.role != "assistant")) continue;
      if (!seen.insert(message.id).second) continue;
      out.messages.push_back(message);
    }
    return out;
  });
}

Result<ChatSessionRecord> create_session_locked(AppState& state, const std::string& title) {
  ZARVO_TRY_STATUS(check_text_bound(trim_view(title), kSessionTitleField));
  ZARVO_TRY_ASSIGN(ChatSessionRecord made, change_store(state, [&](AppStore& store) {
                     ChatSessionRecord created = create_chat_session(store, title, std::nullopt);
                     mark_session_records_whole(store, created.id);
                     note_session_timed(store, store_list<ChatSessionRecord>(std::as_const(store)).size() - 1);
                     return created;
                   }));
  ZARVO_TRY_STATUS(saved_or_session_taken_back(state, made.id));
  return made;
}

Status saved_or_session_taken_back(AppState& state, const std::string& session_id) {
  // A session whose write failed leaves the store again, with whatever
  // file the failed pass got onto the disk.
  Status saved = saved_or_undone(state, [&](AppStore& store) {
    if (!position_of(store, session_id)) return false;
    note_removed(state, store, session_id);
    note_sessions_leaving(store, {session_id});
    delete_chat_session_records(store, session_id);
    return true;
  });
  if (!saved.ok()) (void)delete_session_file(state.store_path, session_id);
  return saved;
}

Result<ChatSessionRecord> rename_session_locked(AppState& state, const std::string& session_id,
                                                const std::string& title) {
  ZARVO_TRY_STATUS(check_text_bound(trim_view(title), kSessionTitleField));
  struct Renamed {
    ChatSessionRecord before, after;
  };
  auto renamed = change_store(state, [&](AppStore& store) -> StoreChange<std::optional<Renamed>> {
    const ChatSessionRecord* found = find_chat_session(std::as_const(store), session_id);
    if (!found) return {std::nullopt, false};
    ChatSessionRecord before = *found;
    auto record = rename_chat_session(store, session_id, title);
    if (!record) return {std::nullopt, false};
    note_timed(store, session_id);
    return {Renamed{std::move(before), std::move(*record)}, true};
  });
  if (!renamed.ok()) return Error{renamed.error()};
  if (!*renamed) return Error{"session not found", ErrorKind::NotFound};
  // A title whose write failed is put back, unless the session changed again since.
  ZARVO_TRY_STATUS(saved_or_undone(state, [&](AppStore& store) {
    ChatSessionRecord* session = find_chat_session(store, session_id);
    if (!session || session->title != (*renamed)->after.title || session->updated_at != (*renamed)->after.updated_at)
      return false;
    session->title = (*renamed)->before.title;
    session->updated_at = (*renamed)->before.updated_at;
    note_timed(store, session_id);
    return true;
  }));
  return std::move((*renamed)->after);
}

Status delete_session_locked(AppState& state, const std::string& session_id) {
  auto done = change_store(state, [&](AppStore& store) {
    note_removed(state, store, session_id);
    note_sessions_leaving(store, {session_id});
    delete_chat_session_records(store, session_id);
    return true;
  });
  return done.ok() ? Status() : Status(Error{done.error()});
}

Status clear_session_messages_locked(AppState& state, const std::string& session_id) {
  auto done = change_store(state, [&](AppStore& store) {
    erase_rows_of<ChatMessageRecord>(store, session_id);
    erase_rows_of<SessionTranscriptRecord>(store, session_id);
    erase_rows_of<SessionCheckpointRecord>(store, session_id);
    erase_rows_of<SessionToolResultRecord>(store, session_id);
    erase_rows_of<ChatSessionContextRecord>(store, session_id);
    // Nothing of the cleared history may come back from the file.
    mark_session_records_whole(store, session_id);
    return true;
  });
  return done.ok() ? Status() : Status(Error{done.error()});
}

Result<ArchivedSession> archive_session_locked(AppState& state, const std::string& session_id) {
  return change_store(state, [&](AppStore& store) {
    ArchivedSession out;
    if (ChatSessionRecord* session = find_chat_session(store, session_id)) {
      session->archived = true;
      session->archived_at = now_millis();
      out.index_entry = session_index_entry(*session, count_session_rows<ChatMessageRecord>(store, session_id));
      if (session_records_whole(store, session_id)) out.file_lines = session_file_lines_of(store, session_id);
    }
    note_removed(state, store, session_id);
    note_sessions_leaving(store, {session_id});
    delete_chat_session_records(store, session_id);
    return out;
  });
}

Status restore_session_entries_locked(AppState& state, const std::string& session_id,
                                      const std::vector<SessionFileEntry>& entries) {
  auto done = change_store(state, [&](AppStore& store) {
    restore_session_file_rows(store, session_id, entries);
    note_timed(store, session_id);
    return true;
  });
  return done.ok() ? Status() : Status(Error{done.error()});
}

Status set_session_metadata_locked(AppState& state, const std::string& session_id, std::optional<Json> metadata) {
  auto done = change_store(state, [&](AppStore& store) {
    if (set_chat_session_metadata(store, session_id, std::move(metadata))) note_timed(store, session_id);
    return true;
  });
  return done.ok() ? Status() : Status(Error{done.error()});
}

Result<Json> fork_session_locked(AppState& state, const std::string& session_id) {
  return change_store(state, [&](AppStore& store) {
    auto fork = fork_chat_session(store, session_id);
    if (!fork) return Json{{"success", false}, {"error", "会话不存在"}};
    // The fork holds every message its source had in memory.
    mark_session_records_whole(store, fork->session.id);
    note_session_timed(store, store_list<ChatSessionRecord>(std::as_const(store)).size() - 1);
    return Json{{"success", true},
                {"session",
                 {{"id", fork->session.id},
                  {"transcriptCount", fork->transcript_count},
                  {"checkpointCount", fork->checkpoint_count}}}};
  });
}

}  // namespace zarvo
