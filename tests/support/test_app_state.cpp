// The channel tests' application state.
#include "support/test_app_state.h"

#include "app_state/app_store.h"
#include "app_state/settings_keys.h"
#include "app_state/store_access.h"

namespace zarvo::testing {

std::unique_ptr<AppState> make_test_app_state(const TempEnv& env, Json settings) {
  auto store = std::make_unique<AppStore>();
  store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
  store->active_space_id = "default";
  store->settings = std::move(settings);
  // The official service stays on the loopback unless the test names its own.
  if (store->settings.is_null()) store->settings = Json::object();
  if (store->settings.is_object() && !store->settings.contains(settings_key::kOfficialBaseUrl))
    store->settings[settings_key::kOfficialBaseUrl] = kLoopbackOfficialBaseUrl;
  return make_app_state(env.app_data() / "zarvo-state.json", std::move(store), env.home() / ".zarvo");
}

bool add_chat_session(AppState& state, const std::string& id, std::optional<Json> metadata) {
  return edit_store(state, [&](AppStore& store) {
    ChatSessionRecord session;
    session.id = id;
    session.metadata = std::move(metadata);
    store.chat_sessions.push_back(std::move(session));
    return true;
  });
}

}  // namespace zarvo::testing
