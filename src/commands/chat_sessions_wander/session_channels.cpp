// The chat session query and lifecycle channels. Each reads its payload,
// runs its store operations (each one short hold of the store lock) and does
// its file work outside the lock; file steps that do not change the answer
// are best effort.
#include "commands/chat_sessions_wander/session_channels.h"

#include <algorithm>
#include <map>
#include <set>

#include "app_state/session_file_names.h"
#include "app_state/session_files.h"
#include "app_state/session_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "commands/chat_sessions_wander/session_payloads.h"
#include "commands/chat_sessions_wander/session_store_ops.h"
#include "core/error_output.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "llm_transport/chat_runtime_entries.h"
#include "logging/host_log.h"
#include "session/chatroom_session_items.h"
#include "session/session_queries.h"
#include "session/session_resume.h"
#include "session/session_summaries.h"
#include "session/session_transcript_writing.h"
#include "session/session_transcripts.h"

namespace zarvo {

namespace {

constexpr std::string_view kChatroomPrefix = "chatroom:";
constexpr size_t kResumeMessageLimit = 8;

Json records_value(const std::vector<ChatMessageRecord>& messages) {
  Json list = Json::array();
  for (const auto& m : messages) list.push_back(record_to_value(m));
  return list;
}

void sort_by_created_at(std::vector<ChatMessageRecord>& messages) {
  std::stable_sort(messages.begin(), messages.end(),
                   [](const ChatMessageRecord& a, const ChatMessageRecord& b) { return a.created_at < b.created_at; });
}

std::optional<SessionTranscriptFileMeta> transcript_meta_or_none(const AppState& state, const std::string& id) {
  auto meta = get_session_transcript_meta(state.store_path, id);
  return meta.ok() ? *meta : std::nullopt;
}

// The id resolved and the session's rows brought in; none when nothing resolves.
Result<std::optional<std::string>> resolve_and_load(AppState& state, const std::optional<std::string>& requested) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> id, resolve_session_id_locked(state, requested));
  if (id) lazy_load_session(state, *id);
  return id;
}

std::string item_updated_at(const Json& item) {
  const Json* chat = find_member(item, "chatSession");
  const Json* updated = chat ? find_member(*chat, "updatedAt") : nullptr;
  return updated && updated->is_string() ? updated->get<std::string>() : std::string();
}

int64_t item_key(const Json& item) {
  const Json* chat = find_member(item, "chatSession");
  const Json* updated = chat ? find_member(*chat, "updatedAt") : nullptr;
  return updated && updated->is_string() ? timestamp_sort_key(updated->get_ref<const std::string&>()) : 0;
}

void forget_running_entry(AppState& state, const std::string& session_id) {
  remove_chat_runtime_entry(state, session_id);
}

}  // namespace

Result<Json> chat_get_sessions(AppState& state, const Json&) { return list_chat_sessions(state); }

Result<Json> chat_get_messages(AppState& state, const Json& payload) {
  std::string requested = bare_payload_text(payload);
  ZARVO_TRY_ASSIGN(std::optional<std::string> id,
                   resolve_session_id_locked(state,
                                             requested.empty() ? std::nullopt : std::optional<std::string>(requested)));
  if (!id) return Json::array();
  ZARVO_TRY_ASSIGN(StoredSessionMessages stored, stored_session_messages(state, *id));
  if (stored.whole) {
    sort_by_created_at(stored.messages);
    return records_value(stored.messages);
  }
  // Not loaded whole: the file's messages, then the newer rows the store
  // holds (a row equal to a file message once), without loading the session.
  auto from_file = read_session_file_messages(state.store_path, *id);
  std::vector<ChatMessageRecord> messages;
  if (from_file.ok()) {
    messages = std::move(from_file).value();
  } else {
    write_error_line("[Zarvo] failed to stream session messages " + *id + ": " + from_file.error());
  }
  std::set<std::string> file_texts;
  for (const auto& m : messages) file_texts.insert(record_text(m));
  for (auto& m : stored.messages)
    if (!file_texts.count(record_text(m))) messages.push_back(std::move(m));
  sort_by_created_at(messages);
  return records_value(messages);
}

Result<Json> sessions_get(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> id, resolve_and_load(state, payload_text(payload, "sessionId")));
  if (!id) return Json(nullptr);
  auto meta = transcript_meta_or_none(state, *id);
  return with_store(state, [&](const AppStore& store) { return session_summary_json(store, *id, meta); });
}

Result<Json> sessions_list(AppState& state, const Json&) {
  const auto start = now_millis_u128();
  std::vector<SessionTranscriptFileMeta> index;
  if (auto read = read_transcript_index(state.store_path); read.ok()) index = std::move(read).value();
  std::stable_sort(index.begin(), index.end(),
                   [](const auto& a, const auto& b) { return compare_numeric_text(a.updated_at, b.updated_at) > 0; });
  std::vector<Json> items;
  std::set<std::string> item_ids;
  for (const auto& meta : index) {
    items.push_back(transcript_session_list_item(meta));
    item_ids.insert(meta.session_id);
  }
  ZARVO_TRY_ASSIGN(Json list, with_store(state, [&](const AppStore& store) {
                     const auto& sessions = store_list<ChatSessionRecord>(store);
                     std::vector<Json> all = items;
                     if (!all.empty()) {
                       for (const auto& s : sessions)
                         if (!item_ids.count(s.id)) all.push_back(describe_chat_session(store, s, std::nullopt));
                       std::stable_sort(all.begin(), all.end(), [](const Json& a, const Json& b) {
                         return item_updated_at(a) > item_updated_at(b);
                       });
                     } else {
                       for (uint32_t p : chat_session_order(store))
                         all.push_back(describe_chat_session(store, sessions[p], std::nullopt));
                     }
                     std::set<std::string> ids;
                     for (const auto& item : all)
                       if (const Json* id = find_member(item, "id"); id && id->is_string())
                         ids.insert(id->get<std::string>());
                     std::vector<Json> rooms;
                     for (const auto& room : store_list<ChatRoomRecord>(store))
                       if (auto item = chatroom_session_list_item(store, room)) rooms.push_back(std::move(*item));
                     std::stable_sort(rooms.begin(), rooms.end(),
                                      [](const Json& a, const Json& b) { return item_key(a) > item_key(b); });
                     for (auto& room : rooms) {
                       const Json* id = find_member(room, "id");
                       if (!id || !id->is_string() || ids.count(id->get<std::string>())) continue;
                       all.push_back(std::move(room));
                     }
                     std::stable_sort(all.begin(), all.end(),
                                      [](const Json& a, const Json& b) { return item_key(a) > item_key(b); });
                     Json out = Json::array();
                     for (auto& item : all) out.push_back(std::move(item));
                     return out;
                   }));
  log_timing(state, "settings", "sessions:list:" + std::to_string(static_cast<uint64_t>(start)), "sessions:list", start,
             "\tsessions=" + std::to_string(list.size()));
  return list;
}

Result<Json> sessions_resume(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> id, resolve_and_load(state, payload_text(payload, "sessionId")));
  if (!id) return Json(nullptr);
  auto meta = transcript_meta_or_none(state, *id);
  ZARVO_TRY_ASSIGN(auto snapshot, with_store(state, [](const AppStore& store) { return snapshot_app_store(store); }));
  std::optional<std::vector<Json>> resume;
  if (auto loaded = load_session_from_bundle(state.store_path, *snapshot, *id, kResumeMessageLimit); loaded.ok())
    resume = std::move(loaded).value();
  Json detail = session_detail_json(*snapshot, *id, meta, resume);
  if (!detail.is_null()) return detail;
  Json chat_session = nullptr;
  if (meta)
    chat_session = Json{{"id", meta->session_id},
                        {"title", meta->title},
                        {"updatedAt", meta->updated_at},
                        {"createdAt", meta->created_at}};
  Json fallback = Json::object();
  fallback["chatSession"] = chat_session;
  fallback["summary"] = meta ? Json(meta->summary) : Json("");
  fallback["messageCount"] = meta ? Json(meta->message_count) : Json(0);
  fallback["context"] = nullptr;
  fallback["resumeMessages"] = resume ? Json(*resume) : Json::array();
  fallback["lastCheckpoint"] = nullptr;
  return fallback;
}

Result<Json> sessions_fork(AppState& state, const Json& payload) {
  std::string source = payload_text(payload, "sessionId").value_or("");
  // A source kept only in its file forks with its messages.
  if (!source.empty()) lazy_load_session(state, source);
  ZARVO_TRY_ASSIGN(Json reply, fork_session_locked(state, source));
  const Json* session = find_member(reply, "session");
  const Json* new_id = session ? find_member(*session, "id") : nullptr;
  if (new_id && new_id->is_string()) (void)export_session_transcript(state, source, new_id->get<std::string>());
  return reply;
}

Result<Json> sessions_get_transcript(AppState& state, const Json& payload) {
  auto requested = payload_text(payload, "sessionId");
  auto limit = payload_limit(payload);
  if (requested && requested->starts_with(kChatroomPrefix)) {
    std::string room_id = requested->substr(kChatroomPrefix.size());
    return with_store(state, [&](const AppStore& store) { return list_chatroom_transcript(store, room_id, limit); });
  }
  ZARVO_TRY_ASSIGN(std::optional<std::string> id, resolve_and_load(state, requested));
  if (!id) return Json::array();
  return with_store(state,
                    [&](const AppStore& store) { return list_session_transcript_records(store, *id, false, limit); });
}

Result<Json> sessions_get_tool_results(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> id, resolve_and_load(state, payload_text(payload, "sessionId")));
  if (!id) return Json::array();
  auto limit = payload_limit(payload);
  return with_store(state, [&](const AppStore& store) {
    return list_session_tool_results(store, *id, false, std::nullopt, limit);
  });
}

Result<Json> chat_create_session(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(ChatSessionRecord created, create_session_locked(state, bare_payload_text(payload)));
  return record_to_value(created);
}

Result<Json> chat_rename_session(AppState& state, const Json& payload) {
  auto id = payload_text(payload, "sessionId");
  if (!id) return Error{"missing sessionId"};
  auto title = payload_text(payload, "title");
  if (!title) return Error{"missing title"};
  ZARVO_TRY_ASSIGN(ChatSessionRecord renamed, rename_session_locked(state, *id, *title));
  emit_event("chat:session-title-updated", Json{{"sessionId", renamed.id}, {"title", renamed.title}});
  return Json{{"success", true}, {"session", record_to_value(renamed)}};
}

Result<Json> chat_delete_session(AppState& state, const Json& payload) {
  std::string id = bare_payload_text(payload);
  ZARVO_TRY_STATUS(delete_session_locked(state, id));
  (void)delete_session_runtime_files(state.store_path, id);
  (void)delete_session_file(state.store_path, id);
  return success_reply();
}

Result<Json> chat_clear_messages(AppState& state, const Json& payload) {
  std::string id = bare_payload_text(payload);
  ZARVO_TRY_STATUS(clear_session_messages_locked(state, id));
  forget_running_entry(state, id);
  (void)delete_session_runtime_files(state.store_path, id);
  return success_reply();
}

Result<Json> chat_archive_session(AppState& state, const Json& payload) {
  std::string id = bare_payload_text(payload);
  // The archive keeps the whole history, the turn not saved yet included:
  // the rows are loaded, and the file is written from them before it moves.
  if (!id.empty()) lazy_load_session(state, id);
  ZARVO_TRY_ASSIGN(ArchivedSession archived, archive_session_locked(state, id));
  if (archived.file_lines) (void)write_session_file(state.store_path, id, *archived.file_lines);
  (void)archive_session_file(state.store_path, id, archived.index_entry);
  (void)delete_session_runtime_files(state.store_path, id);
  forget_running_entry(state, id);
  return success_reply();
}

Result<Json> chat_unarchive_session(AppState& state, const Json& payload) {
  std::string id = bare_payload_text(payload);
  if (!unarchive_session_file(state.store_path, id).ok()) return Json{{"success", false}};
  if (auto entries = load_session_file_entries(state.store_path, id); entries.ok())
    ZARVO_TRY_STATUS(restore_session_entries_locked(state, id, *entries));
  return success_reply();
}

Result<Json> chat_list_archived_sessions(AppState& state, const Json&) {
  Json list = Json::array();
  auto index = read_session_index(state.store_path);
  if (!index.ok()) return list;
  for (const auto& entry : *index) {
    if (!entry.archived) continue;
    Json item = Json::object();
    item["id"] = entry.id;
    item["title"] = entry.title;
    item["createdAt"] = entry.created_at;
    item["updatedAt"] = entry.updated_at;
    item["archivedAt"] = entry.archived_at ? Json(*entry.archived_at) : Json(nullptr);
    item["messageCount"] = entry.message_count;
    list.push_back(std::move(item));
  }
  return list;
}

Result<Json> chat_update_session_metadata(AppState& state, const Json& payload) {
  std::string id = payload_text(payload, "sessionId").value_or("");
  std::optional<Json> metadata;
  if (const Json* value = find_member(payload, "metadata")) metadata = *value;
  ZARVO_TRY_STATUS(set_session_metadata_locked(state, id, std::move(metadata)));
  return success_reply();
}

}  // namespace zarvo
