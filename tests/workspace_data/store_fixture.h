// The fixture of the workspace data tests: a real application state in a
// temporary home, with readers of channel answers and of the whole store.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo::testing {

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override { state = make_test_app_state(env, Json::object()); }
  // The answer of a call that must succeed (null and a failure otherwise).
  Json ok(Result<Json> r) {
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : Json();
  }
  AppStore store() {
    AppStore copy;
    EXPECT_TRUE(visit_store(*state, [&](const AppStore& s) { copy = s; }));
    return copy;
  }

  TempEnv env;
  std::unique_ptr<AppState> state;
};

}  // namespace zarvo::testing
