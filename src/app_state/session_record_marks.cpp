// The marks of which sessions the store holds whole and which changed.
#include "app_state/session_record_marks.h"

#include "app_state/app_store.h"

namespace zarvo {

void mark_session_records_whole(AppStore& store, const std::string& session_id) {
  store.whole_session_records.ids.insert(session_id);
}

bool session_records_whole(const AppStore& store, const std::string& session_id) {
  return store.whole_session_records.ids.count(session_id) > 0;
}

void SessionChanges::merge(const SessionChanges& other) {
  all = all || other.all;
  ids.insert(other.ids.begin(), other.ids.end());
}

void mark_session_changed(AppStore& store, const std::string& session_id) {
  if (!store.changed_sessions.all) store.changed_sessions.ids.insert(session_id);
}

void mark_all_sessions_changed(AppStore& store) {
  store.changed_sessions.all = true;
  store.changed_sessions.ids.clear();
  store.session_row_appends.all_changed();
}

void clear_session_changes(AppStore& store) { store.changed_sessions = SessionChanges{false, {}}; }

const SessionChanges& session_changes(const AppStore& store) { return store.changed_sessions; }

SessionChanges take_session_changes(AppStore& store) {
  SessionChanges taken = std::move(store.changed_sessions);
  clear_session_changes(store);
  return taken;
}

void restore_session_changes(AppStore& store, const SessionChanges& changes) {
  store.changed_sessions.merge(changes);
  if (store.changed_sessions.all) store.changed_sessions.ids.clear();
}

}  // namespace zarvo
