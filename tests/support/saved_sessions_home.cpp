// Test homes with saved chat sessions.
#include "support/saved_sessions_home.h"

#include <cstdio>

#include "app_state/app_store.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"

namespace zarvo::testing {

ChatMessageRecord saved_message(const std::string& session_id, int n) {
  ChatMessageRecord m;
  m.id = session_id + "-m" + std::to_string(n);
  m.session_id = session_id;
  m.role = n % 2 == 0 ? "user" : "assistant";
  m.content = "message " + std::to_string(n) + " of " + session_id;
  char at[32];
  std::snprintf(at, sizeof at, "17000000%05d", n);
  m.created_at = at;
  return m;
}

void write_saved_sessions(const TempEnv& env, const std::vector<SavedSession>& sessions, Json settings) {
  AppStore store = initial_local_store();
  store.spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
  store.active_space_id = "default";
  for (auto& [key, value] : settings.items()) store.settings[key] = value;
  for (const SavedSession& s : sessions) {
    ChatSessionRecord header;
    header.id = s.id;
    header.title = s.title;
    header.created_at = s.updated_at;
    header.updated_at = s.updated_at;
    store.chat_sessions.push_back(header);
    for (int n = 0; n < s.messages; ++n) store.chat_messages.push_back(saved_message(s.id, n));
    mark_session_records_whole(store, s.id);
  }
  (void)persist_app_store(env.app_data() / "zarvo-state.json", store);
}

std::unique_ptr<AppState> load_saved_state(const TempEnv& env) {
  const auto path = env.app_data() / "zarvo-state.json";
  auto store = std::make_unique<AppStore>(load_app_store(path));
  return make_app_state(path, std::move(store), env.home() / ".zarvo");
}

}  // namespace zarvo::testing
