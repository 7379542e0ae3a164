// The channel tests' application state.
#include "support/test_app_state.h"

#include "app_state/app_store.h"

namespace zarvo::testing {

std::unique_ptr<AppState> make_test_app_state(const TempEnv& env, Json settings) {
  auto store = std::make_unique<AppStore>();
  store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
  store->active_space_id = "default";
  store->settings = std::move(settings);
  return make_app_state(env.app_data() / "zarvo-state.json", std::move(store), env.home() / ".zarvo");
}

}  // namespace zarvo::testing
