#include "commands/collab/collab_frame.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "app_state/store_undo.h"
#include "events/runtime_events.h"
#include "json/json_depth.h"
#include "json/json_write.h"
#include "records/collab_records.h"
#include "collab/collab_payload.h"

namespace zarvo {
namespace {

// A payload's values sit at most four levels below the store's top (its list,
// a record, a free member), so deeper ones could never be saved.
constexpr size_t kCollabPayloadNesting = kMaxStoredJsonNesting - 4;
constexpr size_t kCollabPayloadBytes = 1 << 20;

// The records of one collaboration session a change may touch: the session
// itself, its members (their task plans) and its tasks (their blocks and
// releases), copied as they stand.
struct SessionRecords {
  std::vector<CollabSessionRecord> sessions;
  std::vector<CollabMemberRecord> members;
  std::vector<CollabTaskRecord> tasks;
};

template <class Record>
std::vector<Record> records_of_session(const AppStore& store, const std::string& session_id) {
  std::vector<Record> out;
  for (const Record& record : store_list<Record>(store)) {
    if constexpr (std::is_same_v<Record, CollabSessionRecord>) {
      if (record.id == session_id) out.push_back(record);
    } else if (record.session_id == session_id) {
      out.push_back(record);
    }
  }
  return out;
}

SessionRecords session_records(const AppStore& store, const std::string& session_id) {
  return {records_of_session<CollabSessionRecord>(store, session_id),
          records_of_session<CollabMemberRecord>(store, session_id),
          records_of_session<CollabTaskRecord>(store, session_id)};
}

// The undo of what a change did to its session's records, and of what its
// own undo names.
std::function<bool(AppStore&)> session_undo(SessionRecords before, SessionRecords after,
                                            std::function<bool(AppStore&)> own) {
  return [before = std::move(before), after = std::move(after), own = std::move(own)](AppStore& store) {
    bool moved = own ? own(store) : false;
    moved = put_back_records(store_list<CollabSessionRecord>(store), before.sessions, after.sessions) || moved;
    moved = put_back_records(store_list<CollabMemberRecord>(store), before.members, after.members) || moved;
    moved = put_back_records(store_list<CollabTaskRecord>(store), before.tasks, after.tasks) || moved;
    return moved;
  };
}

}  // namespace

std::function<bool(AppStore&)> take_back_made_session(std::string session_id) {
  return [id = std::move(session_id)](AppStore& store) {
    auto of_session = [&](const auto& record) { return record.session_id == id; };
    std::erase_if(store_list<CollabMemberRecord>(store), of_session);
    std::erase_if(store_list<CollabTaskRecord>(store), of_session);
    std::erase_if(store_list<CollabMailboxMessageRecord>(store), of_session);
    std::erase_if(store_list<CollabProgressReportRecord>(store), of_session);
    return erase_made_record<CollabSessionRecord>(store, id);
  };
}

Status check_collab_payload_bounds(const Json& payload) {
  if (json_value_nesting(payload) > kCollabPayloadNesting) return make_error(std::string(kCollabPayloadTooLarge));
  if (json_compact_text(payload).size() > kCollabPayloadBytes) return make_error(std::string(kCollabPayloadTooLarge));
  return ok_status();
}

Result<Json> run_collab_change(AppState& state, const Json& payload,
                               const std::function<Result<CollabChange>(AppStore&)>& change) {
  ZARVO_TRY_STATUS(check_collab_payload_bounds(payload));
  // A change within a session can be taken back whole: its records are
  // copied before and after it, under the same lock.
  const std::optional<std::string> session_id = collab_text(payload, {"sessionId"});
  auto outcome = change_store(state, [&](AppStore& store) -> StoreChange<Result<CollabChange>> {
    std::optional<SessionRecords> before;
    if (session_id) before = session_records(store, *session_id);
    Result<CollabChange> result = change(store);
    bool changed = result.ok();
    if (changed && before)
      result->undo = session_undo(std::move(*before), session_records(store, *session_id), std::move(result->undo));
    return {std::move(result), changed};
  });
  if (!outcome.ok()) return std::move(outcome).take_error();
  Result<CollabChange> result = std::move(outcome).value();
  if (!result.ok()) return std::move(result).take_error();
  if (result->undo) ZARVO_TRY_STATUS(saved_or_undone(state, result->undo));
  for (auto& event : result->events) {
    emit_runtime_event(state, event.type, event.session_id, std::nullopt, std::nullopt, std::nullopt,
                       std::move(event.payload));
  }
  return std::move(result->reply);
}

std::optional<std::string> channel_text(const Json& payload, std::string_view key) {
  return collab_text(payload, {key});
}

std::optional<int64_t> channel_count(const Json& payload, std::string_view key) {
  auto value = collab_int(payload, key);
  if (value && *value >= 1) return value;
  return std::nullopt;
}

bool channel_flag(const Json& payload, std::string_view key) { return collab_flag(payload, key).value_or(false); }

}  // namespace zarvo
