// Collaboration sessions: creating them, changing their status, naming and
// ensuring their coordinator, and the snapshot of one session with its
// members, tasks, mailbox and reports. The caller holds the store lock;
// nothing here locks, saves or emits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/collab_records.h"

namespace zarvo {

struct AppStore;

struct CollabSessionSnapshot {
  CollabSessionRecord session;
  std::vector<CollabMemberRecord> members;
  std::vector<CollabTaskRecord> tasks;
  std::vector<CollabMailboxMessageRecord> mailbox;
  std::vector<CollabProgressReportRecord> reports;
};

// The same, as the records where the store holds them (tasks without their
// defaults filled): for reading under the store lock only.
struct CollabSessionView {
  const CollabSessionRecord* session = nullptr;
  std::vector<const CollabMemberRecord*> members;
  std::vector<const CollabTaskRecord*> tasks;
  std::vector<const CollabMailboxMessageRecord*> mailbox;
  std::vector<const CollabProgressReportRecord*> reports;
};

struct CollabCoordinator {
  CollabSessionRecord session;
  CollabMemberRecord coordinator;
  bool created = false;
};

CollabSessionRecord collab_create_session(AppStore& store, const Json& payload);
Result<CollabSessionRecord> collab_set_session_status(AppStore& store, const std::string& session_id,
                                                      const std::string& status);
Result<CollabSessionRecord> collab_set_coordinator(AppStore& store, const Json& payload);
Result<CollabCoordinator> collab_ensure_coordinator(AppStore& store, const std::string& session_id);
// Nothing when no session has the id. A limit above 0 keeps only the newest
// that many messages or reports, oldest first.
std::optional<CollabSessionSnapshot> collab_session_snapshot(const AppStore& store, std::string_view session_id,
                                                             std::optional<int64_t> mailbox_limit,
                                                             std::optional<int64_t> report_limit);
std::optional<CollabSessionView> collab_session_view(const AppStore& store, std::string_view session_id,
                                                     std::optional<int64_t> mailbox_limit,
                                                     std::optional<int64_t> report_limit);

CollabSessionRecord* find_collab_session(AppStore& store, std::string_view session_id);
const CollabSessionRecord* find_collab_session(const AppStore& store, std::string_view session_id);
// Stamps the session's updatedAt when it exists.
void touch_collab_session(AppStore& store, std::string_view session_id, int64_t now);

// The newest `limit` of a list (of records, or of pointers to them) sorted by
// createdAt (stable), oldest first; all of it for an absent or non-positive
// limit.
template <class Record>
std::vector<Record> newest_by_created(std::vector<Record> items, std::optional<int64_t> limit);

}  // namespace zarvo
