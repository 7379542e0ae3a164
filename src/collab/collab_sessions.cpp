#include "collab/collab_sessions.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_tasks.h"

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
  auto created_at = [](const Record& r) {
    if constexpr (std::is_pointer_v<Record>) return r->created_at;
    else return r.created_at;
  };
  std::stable_sort(items.begin(), items.end(),
                   [&](const Record& a, const Record& b) { return created_at(a) < created_at(b); });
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

namespace {

// The session's records of one list, where the store holds them, in list order.
template <class Record>
std::vector<const Record*> session_records(const AppStore& store, std::string_view session_id) {
  const auto& list = store_list<Record>(store);
  const auto& positions = collab_session_positions<Record>(store, session_id);
  std::vector<const Record*> out;
  out.reserve(positions.size());
  for (uint32_t at : positions) out.push_back(&list[at]);
  return out;
}

template <class Record>
std::vector<Record> copies_of(const std::vector<const Record*>& records) {
  std::vector<Record> out;
  out.reserve(records.size());
  for (const Record* record : records) out.push_back(*record);
  return out;
}

}  // namespace

std::optional<CollabSessionView> collab_session_view(const AppStore& store, std::string_view session_id,
                                                     std::optional<int64_t> mailbox_limit,
                                                     std::optional<int64_t> report_limit) {
  const CollabSessionRecord* session = find_collab_session(store, session_id);
  if (!session) return std::nullopt;
  CollabSessionView view;
  view.session = session;
  view.members = session_records<CollabMemberRecord>(store, session_id);
  std::stable_sort(view.members.begin(), view.members.end(),
                   [](const CollabMemberRecord* a, const CollabMemberRecord* b) {
                     return a->created_at < b->created_at;
                   });
  view.tasks = collab_session_task_order(store, session_id);
  view.mailbox = newest_by_created(session_records<CollabMailboxMessageRecord>(store, session_id), mailbox_limit);
  view.reports = newest_by_created(session_records<CollabProgressReportRecord>(store, session_id), report_limit);
  return view;
}

std::optional<CollabSessionSnapshot> collab_session_snapshot(const AppStore& store, std::string_view session_id,
                                                             std::optional<int64_t> mailbox_limit,
                                                             std::optional<int64_t> report_limit) {
  std::optional<CollabSessionView> view = collab_session_view(store, session_id, mailbox_limit, report_limit);
  if (!view) return std::nullopt;
  CollabSessionSnapshot snapshot;
  snapshot.session = *view->session;
  snapshot.members = copies_of(view->members);
  snapshot.tasks = copies_of(view->tasks);
  for (CollabTaskRecord& task : snapshot.tasks) fill_task_defaults(task);
  snapshot.mailbox = copies_of(view->mailbox);
  snapshot.reports = copies_of(view->reports);
  return snapshot;
}

}  // namespace zarvo
