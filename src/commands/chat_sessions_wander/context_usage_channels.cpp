// Context usage and compaction. Both read a session's rows, so a session kept
// only in its file is loaded first (else it would read as empty).
#include "commands/chat_sessions_wander/context_usage_channels.h"

#include "app_state/session_store.h"
#include "app_state/store_access.h"
#include "commands/chat_sessions_wander/session_payloads.h"
#include "helpers/json_members.h"
#include "session/context_stats.h"
#include "session/session_transcript_writing.h"

namespace zarvo {

namespace {

constexpr uint64_t kKeptTail = 8;

void load_whole(AppState& state, const std::string& session_id) {
  if (!session_id.empty()) lazy_load_session(state, session_id);
}

// The session both channels are about: the payload text, or the "sessionId"
// of an object. An object that names none is refused: answering it would
// speak of the empty session, not of the one the caller meant.
Result<std::string> context_session_id(const Json& payload) {
  if (!payload.is_object()) return bare_payload_text(payload);
  if (auto id = payload_text(payload, "sessionId")) return *id;
  return Error{"缺少 sessionId：请给出会话 id"};
}

}  // namespace

Result<Json> compact_session_context(AppState& state, const std::string& session_id) {
  return change_store(state, [&](AppStore& store) {
    const uint64_t count = count_session_dialog_messages(store, session_id);
    auto record = archived_replies_digest(store, session_id, "manual", true);
    if (!record) {
      return Json{{"success", true},
                  {"compacted", false},
                  {"message", "当前仅有 " + std::to_string(count) + " 条消息，至少需要超过 " +
                                  std::to_string(kKeptTail) + " 条消息才有可归档内容"}};
    }
    return Json{{"success", true},
                {"compacted", true},
                {"message", "已归档 " + std::to_string(record->compacted_message_count) + " 条历史消息，保留最近 " +
                                std::to_string(record->tail_message_count) + " 条用于继续对话"},
                {"context", session_context_summary(store, session_id)},
                {"usage", session_context_stats(store, session_id)},
                {"totalMessages", count}};
  });
}

Result<Json> chat_get_context_usage(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string id, context_session_id(payload));
  load_whole(state, id);
  return with_store(state, [&](const AppStore& store) { return session_context_stats(store, id); });
}

Result<Json> chat_compact_context(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string id, context_session_id(payload));
  load_whole(state, id);
  ZARVO_TRY_ASSIGN(Json reply, compact_session_context(state, id));
  if (reply.value("compacted", false)) {
    const Json* context = find_member(reply, "context");
    std::string summary;
    if (const Json* text = context ? find_member(*context, "summary") : nullptr; text && text->is_string())
      summary = text->get<std::string>();
    (void)rewrite_session_transcript(state.store_path, id, summary);
  }
  return reply;
}

}  // namespace zarvo
