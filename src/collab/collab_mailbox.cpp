#include "collab/collab_mailbox.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app_state/store_lists.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_sessions.h"
#include "collab/collab_tasks.h"

namespace zarvo {

Result<CollabMailboxMessageRecord> collab_send_message(AppStore& store, const Json& payload) {
  auto session_id = collab_text(payload, {"sessionId"});
  if (!session_id) return make_error(collab_missing("sessionId"));
  CollabSessionRecord* session = find_collab_session(store, *session_id);
  if (!session) return make_error(std::string(kSessionMissing));
  auto from = collab_text(payload, {"fromMemberId"});
  auto to = collab_text(payload, {"toMemberId"});
  for (const auto& id : {from, to}) {
    if (id && !find_session_member(std::as_const(store), *session_id, *id))
      return make_error(std::string(kMemberNotInSession));
  }
  auto task_id = collab_text(payload, {"taskId"});
  if (task_id && !find_session_task(store, *session_id, *task_id)) return make_error(std::string(kTaskNotInSession));

  int64_t now = collab_now();
  auto& messages = store_list<CollabMailboxMessageRecord>(store);
  CollabMailboxMessageRecord message;
  message.id = collab_unique_id<CollabMailboxMessageRecord>(store, "collab-msg", now);
  message.session_id = *session_id;
  message.from_member_id = from;
  message.to_member_id = to;
  message.from_kind = collab_text_or(payload, {"fromKind"}, "system");
  message.task_id = task_id;
  message.kind = collab_text_or(payload, {"kind"}, "message");
  message.message_type = collab_text_or(payload, {"messageType", "kind"}, "message");
  message.status = collab_text_or(payload, {"status"}, "unread");
  message.subject = collab_text(payload, {"subject"});
  message.body = collab_text_or(payload, {"body"}, "");
  message.attachment_refs = collab_text_list(payload, "attachmentRefs");
  if (auto object = collab_object(payload, "payload")) message.payload = std::move(*object);
  message.created_at = now;
  messages.push_back(message);
  session->updated_at = now;
  return message;
}

std::vector<CollabMailboxMessageRecord> collab_query_mailbox(const AppStore& store, std::string_view session_id,
                                                             const std::optional<std::string>& member_id,
                                                             const std::optional<std::string>& task_id,
                                                             bool unread_only, std::optional<int64_t> limit) {
  std::vector<CollabMailboxMessageRecord> out;
  const auto& messages = store_list<CollabMailboxMessageRecord>(store);
  for (uint32_t at : collab_session_positions<CollabMailboxMessageRecord>(store, session_id)) {
    const CollabMailboxMessageRecord& message = messages[at];
    if (member_id && message.to_member_id != member_id && message.from_member_id != member_id) continue;
    if (task_id && message.task_id != task_id) continue;
    if (unread_only && message.read_at) continue;
    out.push_back(message);
  }
  return newest_by_created(std::move(out), limit);
}

Result<std::vector<CollabMailboxMessageRecord>> collab_read_mailbox(AppStore& store, const Json& payload) {
  auto session_id = collab_text(payload, {"sessionId"});
  if (!session_id) return make_error(collab_missing("sessionId"));
  if (!find_collab_session(store, *session_id)) return make_error(std::string(kSessionMissing));
  auto member_id = collab_text(payload, {"memberId"});
  if (member_id && !find_session_member(store_list<CollabMemberRecord>(store), *session_id, *member_id)) {
    return make_error(std::string(kMemberNotInSession));
  }
  bool unread_only = collab_flag(payload, "unreadOnly").value_or(true);
  bool mark_read = collab_flag(payload, "markRead").value_or(true);
  auto limit = collab_int(payload, "limit");
  if (limit && *limit <= 0) limit.reset();
  auto selection =
      collab_query_mailbox(store, *session_id, member_id, collab_text(payload, {"taskId"}), unread_only, limit);
  if (mark_read && !selection.empty()) {
    int64_t now = collab_now();
    std::unordered_set<std::string> ids;
    for (const auto& message : selection) ids.insert(message.id);
    for (auto& message : store_list<CollabMailboxMessageRecord>(store)) {
      if (message.read_at || !ids.contains(message.id)) continue;
      message.read_at = now;
      message.status = "read";
    }
  }
  return selection;
}

size_t collab_cleanup_mailbox(AppStore& store, std::string_view session_id, size_t keep_latest_read) {
  int64_t cutoff = collab_now() - 604'800'000;
  size_t keep = keep_latest_read == 0 ? 1 : keep_latest_read;
  auto& messages = store_list<CollabMailboxMessageRecord>(store);
  std::vector<const CollabMailboxMessageRecord*> read;
  bool any_old = false;
  for (const auto& message : messages) {
    if (message.session_id != session_id || !message.read_at) continue;
    read.push_back(&message);
    if (*message.read_at < cutoff) any_old = true;
  }
  if (read.size() <= keep || !any_old) return 0;
  std::stable_sort(read.begin(), read.end(),
                   [](const auto* a, const auto* b) { return a->created_at > b->created_at; });
  std::unordered_set<std::string> kept;
  for (size_t i = 0; i < keep; ++i) kept.insert(read[i]->id);
  size_t before = messages.size();
  mark_collab_list_changed<CollabMailboxMessageRecord>(store);
  std::erase_if(messages, [&](const CollabMailboxMessageRecord& message) {
    return message.session_id == session_id && message.read_at && *message.read_at < cutoff &&
           !kept.contains(message.id);
  });
  return before - messages.size();
}

Result<CollabMailboxMessageRecord> collab_request_report(AppStore& store, const Json& payload) {
  if (!payload.is_object()) return make_error("request report payload must be an object");
  Json request = payload;
  for (auto [key, value] : {std::pair{"kind", "report_request"}, std::pair{"messageType", "report_request"},
                            std::pair{"fromKind", "system"}, std::pair{"body", kReportRequestBody.data()}}) {
    if (!request.contains(key)) request[key] = value;
  }
  return collab_send_message(store, request);
}

}  // namespace zarvo
