#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/store_undo.h"
#include "commands/collab/collab_channels.h"
#include "commands/collab/collab_frame.h"
#include "helpers/text_basics.h"
#include "json/json_prewritten.h"
#include "collab/collab_members.h"
#include "collab/collab_payload.h"
#include "collab/collab_sessions.h"
#include "collab/collab_values.h"

namespace zarvo {
namespace {

CollabEvent session_event(const CollabSessionRecord& session) {
  return CollabEvent{"runtime:collab-session-changed", session.owner_session_id,
                     Json{{"collabSessionId", session.id}, {"session", record_to_value(session)}}};
}

bool wants_coordinator(const CollabSessionRecord& session) {
  return text_ascii_lower(trim_view(session.runtime_mode)) == "team" ||
         text_ascii_lower(trim_view(session.source)) == "team-workbench";
}

Result<Json> set_status(AppState& state, const Json& payload, const char* status) {
  auto session_id = channel_text(payload, "sessionId");
  if (!session_id) return make_error(collab_missing("sessionId"));
  return run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    ZARVO_TRY_ASSIGN(CollabSessionRecord session, collab_set_session_status(store, *session_id, status));
    return CollabChange{record_to_value(session), {session_event(session)}};
  });
}

}  // namespace

Result<Json> team_runtime_create_session(AppState& state, const Json& payload) {
  return run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    CollabSessionRecord session = collab_create_session(store, payload);
    CollabChange change;
    if (wants_coordinator(session)) {
      ZARVO_TRY_ASSIGN(CollabCoordinator coordinator, collab_ensure_coordinator(store, session.id));
      session = coordinator.session;
      if (coordinator.created) {
        change.events.push_back(collab_record_event("runtime:collab-member-changed", "member", coordinator.coordinator,
                                                    coordinator.coordinator.session_id));
      }
    }
    change.events.push_back(session_event(session));
    change.reply = record_to_value(session);
    // Taken back whole: the session and the coordinator made with it.
    change.undo = take_back_made_session(session.id);
    return change;
  });
}

Result<Json> team_runtime_get_session(AppState& state, const Json& payload) {
  auto session_id = channel_text(payload, "sessionId");
  if (!session_id) return make_error(collab_missing("sessionId"));
  auto mailbox = channel_count(payload, "mailboxLimit");
  auto reports = channel_count(payload, "reportLimit");
  // Written as text under the lock, straight from the stored records.
  auto read = with_store(state, [&](const AppStore& store) -> std::optional<std::string> {
    auto view = collab_session_view(store, *session_id, mailbox, reports);
    if (!view) return std::nullopt;
    return collab_session_view_text(*view);
  });
  if (!read.ok()) return std::move(read).take_error();
  if (!*read) return make_error(std::string(kSessionMissing));
  return prewritten_json_of_text(**read);
}

Result<Json> team_runtime_list_sessions(AppState& state, const Json&) {
  return with_store(state, [](const AppStore& store) {
    auto sessions = store_list<CollabSessionRecord>(store);
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const auto& a, const auto& b) { return a.updated_at > b.updated_at; });
    return collab_values(sessions);
  });
}

Result<Json> team_runtime_pause_session(AppState& state, const Json& payload) {
  return set_status(state, payload, "paused");
}
Result<Json> team_runtime_resume_session(AppState& state, const Json& payload) {
  return set_status(state, payload, "active");
}
Result<Json> team_runtime_archive_session(AppState& state, const Json& payload) {
  return set_status(state, payload, "archived");
}

Result<Json> team_runtime_set_session_coordinator(AppState& state, const Json& payload) {
  return run_collab_change(state, payload, [&](AppStore& store) -> Result<CollabChange> {
    ZARVO_TRY_ASSIGN(CollabSessionRecord session, collab_set_coordinator(store, payload));
    return CollabChange{record_to_value(session), {session_event(session)}};
  });
}

}  // namespace zarvo
