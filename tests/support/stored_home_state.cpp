// A test home's stored store changed through an application state.
#include "support/stored_home_state.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "knowledge/document_sources.h"

namespace zarvo::testing {

void change_stored_home(const TempEnv& env, const std::function<void(AppState&)>& change) {
  const std::filesystem::path store_path = env.app_data() / "zarvo-state.json";
  auto state = make_app_state(store_path, std::make_unique<AppStore>(read_app_store_file(store_path).store),
                              env.home() / ".zarvo" / "spaces" / "default");
  change(*state);
  if (::testing::Test::HasFatalFailure()) return;
  auto copy = with_store(*state, [](const AppStore& store) { return snapshot_app_store(store); });
  ASSERT_TRUE(copy.ok()) << copy.error();
  ASSERT_TRUE(persist_app_store(store_path, **copy).ok());
}

void register_tracked_folder(const TempEnv& env, const std::filesystem::path& folder) {
  const std::string name = folder.filename().string();
  change_stored_home(env, [&](AppState& state) {
    auto saved = save_document_source(nullptr, state, "tracked-folder", folder, name + " · default", false, name);
    ASSERT_TRUE(saved.ok()) << saved.error();
  });
}

}  // namespace zarvo::testing
