// The fixture of the tests of the store writer's held list texts: a state
// whose writer starts a pass after 1 ms, a check that the store file is byte
// for byte what a full save of the same store writes, and the count of the
// records the writer turned into text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app_state/app_state.h"
#include "support/temp_env.h"

namespace zarvo::testing {

class HeldTextsSave : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Waits for the save, then compares the store file with what a full save
  // of the same store writes elsewhere.
  void expect_whole_text(const std::string& step);
  // The records the writer turned into text since the last call.
  uint64_t texts_made();

  TempEnv env;
  std::unique_ptr<AppState> state;

 private:
  int wholes_ = 0;
  uint64_t texts_before_ = 0;
};

}  // namespace zarvo::testing
