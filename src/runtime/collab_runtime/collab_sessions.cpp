#include "runtime/collab_runtime/collab_sessions.h"

#include <algorithm>
#include <utility>

#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "runtime/collab_runtime/collab_members.h"
#include "runtime/collab_runtime/collab_payload.h"
#include "runtime/collab_runtime/collab_tasks.h"

namespace zarvo {

const CollabSessionRecord* find_collab_session(const AppStore& store, std::string_view session_id) {
  const auto& positions = collab_session_positions<CollabSessionRecord>(store, session_id);
  return positions.empty() ? nullptr : &store_list<CollabSessionRecord>(store)[positions.front()];
}

CollabSessionRecord* find_collab_session(AppStore& store, std::string_view session_id) {
  return const_cast<CollabSessionRecord*>(find_collab_session(std::as_const(store), session_id));
}

void touch_collab_session(AppStore& store, std::string_view session_id, int64_t now) {
  if (auto* session = find_collab_session(store, session_id)) session->updated_at = now;
}

template <class Record>
std::vector<Record> newest_by_created(std::vector<Record> items, std::optional<int64_t> limit) {
  std::stable_sort(items.begin(), items.end(),
                   [](const Record& a, const Record& b) { return a.created_at < b.created_at; });
  if (limit && *limit > 0 && items.size() > static_cast<size_t>(*limit)) {
    items.erase(items.begin(), items.end() - *limit);
  }
  return items;
}

template std::vector<CollabMailboxMessageRecord> newest_by_created(std::vector<CollabMailboxMessageRecord>,
                                                                   std::optional<int64_t>);
template std::vector<CollabProgressReportRecord> newest_by_created(std::vector<CollabProgressReportRecord>,
                                                                   std::optional<int64_t>);

CollabSessionRecord collab_create_session(AppStore& store, const Json& payload) {
  int64_t now = collab_now();
  auto& sessions = store_list<CollabSessionRecord>(store);
  CollabSessionRecord session;
  session.id = collab_unique_id<CollabSessionRecord>(store, "collab-session", now);
  session.objective = collab_text_or(payload, {"objective", "goal"}, "协作任务");
  session.title = collab_text(payload, {"title"}).value_or(collab_title_from(session.objective, 48));
  session.owner_session_id = collab_text(payload, {"ownerSessionId", "sessionId"});
  session.coordinator_member_id = collab_text(payload, {"coordinatorMemberId"});
  session.workspace_root = collab_text(payload, {"workspaceRoot"});
  session.status = collab_text_or(payload, {"status"}, "active");
  session.runtime_mode = collab_text_or(payload, {"runtimeMode"}, "default");
  session.source = collab_text_or(payload, {"source"}, "internal");
  if (auto metadata = collab_object(payload, "metadata")) session.metadata = std::move(*metadata);
  session.created_at = now;
  session.updated_at = now;
  sessions.push_back(session);
  return session;
}

Result<CollabSessionRecord> collab_set_session_status(AppStore& store, const std::string& session_id,
                                                      const std::string& status) {
  CollabSessionRecord* session = find_collab_session(store, session_id);
  if (!session) return make_error(std::string(kSessionMissing));
  int64_t now = collab_now();
  session->status = status;
  session->updated_at = now;
  if ((status == "completed" || status == "failed" || status == "archived") && !session->completed_at) {
    session->completed_at = now;
  }
  return *session;
}

Result<CollabSessionRecord> collab_set_coordinator(AppStore& store, const Json& payload) {
  auto session_id = collab_text(payload, {"sessionId"});
  if (!session_id) return make_error(collab_missing("sessionId"));
  auto member_id = collab_text(payload, {"memberId"});
  if (!member_id) return make_error(collab_missing("memberId"));
  if (!find_session_member(store_list<CollabMemberRecord>(store), *session_id, *member_id)) {
    return make_error(std::string(kMemberNotInSession));
  }
  CollabSessionRecord* session = find_collab_session(store, *session_id);
  if (!session) return make_error(std::string(kSessionMissing));
  session->coordinator_member_id = *member_id;
  session->updated_at = collab_now();
  return *session;
}

Result<CollabCoordinator> collab_ensure_coordinator(AppStore& store, const std::string& session_id) {
  CollabSessionRecord* session = find_collab_session(store, session_id);
  if (!session) return make_error(std::string(kSessionMissing));
  const auto& members = store_list<CollabMemberRecord>(store);
  if (session->coordinator_member_id) {
    if (const auto* current = find_session_member(store, session_id, *session->coordinator_member_id)) {
      return CollabCoordinator{*session, *current, false};
    }
  }
  for (uint32_t at : collab_session_positions<CollabMemberRecord>(store, session_id)) {
    const CollabMemberRecord& member = members[at];
    std::string key = text_ascii_lower(trim_view(member.role_id));
    if (key == "coordinator" || key == "director" || key == "leader") {
      CollabMemberRecord found = member;
      ZARVO_TRY_ASSIGN(CollabSessionRecord updated,
                       collab_set_coordinator(store, Json{{"sessionId", session_id}, {"memberId", found.id}}));
      return CollabCoordinator{std::move(updated), std::move(found), false};
    }
  }
  Json payload = {
      {"sessionId", session_id},
      {"displayName", "总监"},
      {"roleId", "leader"},
      {"sourceKind", "team_coordinator"},
      {"backend", "zarvo-runtime"},
      {"adapterKind", "internal"},
      {"status", "idle"},
      {"capabilities", Json::array({"coordination", "task_dispatch", "progress_reporting", "user_entry"})},
      {"metadata", Json{{"systemRole", "team_director"}, {"pinnedFirst", true}, {"userEntry", true}}},
  };
  ZARVO_TRY_ASSIGN(CollabMemberRecord added, collab_add_member(store, payload));
  ZARVO_TRY_ASSIGN(CollabSessionRecord updated,
                   collab_set_coordinator(store, Json{{"sessionId", session_id}, {"memberId", added.id}}));
  return CollabCoordinator{std::move(updated), std::move(added), true};
}

std::optional<CollabSessionSnapshot> collab_session_snapshot(const AppStore& store, std::string_view session_id,
                                                             std::optional<int64_t> mailbox_limit,
                                                             std::optional<int64_t> report_limit) {
  const CollabSessionRecord* session = find_collab_session(store, session_id);
  if (!session) return std::nullopt;
  CollabSessionSnapshot snapshot;
  snapshot.session = *session;
  const auto& members = store_list<CollabMemberRecord>(store);
  for (uint32_t at : collab_session_positions<CollabMemberRecord>(store, session_id)) {
    snapshot.members.push_back(members[at]);
  }
  std::stable_sort(snapshot.members.begin(), snapshot.members.end(),
                   [](const auto& a, const auto& b) { return a.created_at < b.created_at; });
  snapshot.tasks = collab_list_session_tasks(store, session_id);
  std::vector<CollabMailboxMessageRecord> mailbox;
  const auto& messages = store_list<CollabMailboxMessageRecord>(store);
  for (uint32_t at : collab_session_positions<CollabMailboxMessageRecord>(store, session_id)) {
    mailbox.push_back(messages[at]);
  }
  snapshot.mailbox = newest_by_created(std::move(mailbox), mailbox_limit);
  std::vector<CollabProgressReportRecord> reports;
  const auto& all_reports = store_list<CollabProgressReportRecord>(store);
  for (uint32_t at : collab_session_positions<CollabProgressReportRecord>(store, session_id)) {
    reports.push_back(all_reports[at]);
  }
  snapshot.reports = newest_by_created(std::move(reports), report_limit);
  return snapshot;
}

}  // namespace zarvo
