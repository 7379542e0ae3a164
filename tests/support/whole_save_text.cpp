// A whole save of a state's store, beside the test's home.
#include "support/whole_save_text.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"

namespace zarvo::testing {

std::string whole_save_text(const TempEnv& env, AppState& state) {
  const std::filesystem::path whole = env.root() / "whole" / "zarvo-state.json";
  auto copy = with_store(state, [](const AppStore& s) { return clone_app_store(s); });
  EXPECT_TRUE(copy.ok());
  if (!copy.ok()) return "";
  EXPECT_TRUE(persist_app_store(whole, *copy).ok());
  return read_file(whole);
}

}  // namespace zarvo::testing
