// A start that changes nothing writes nothing: a data folder of saved
// sessions started twice by `zarvo --headless`, the second start leaves the
// store file, the index, every session file and every artifacts file as the
// first left them (bytes and modification times).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/headless_child.h"
#include "support/session_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

const char* kVersionCall =
    "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\",\"payload\":null}}\n";

// The store's own files: the store file and the session folders.
std::map<std::string, testing::FileMark> store_files(const std::filesystem::path& data) {
  auto all = testing::mark_files(data);
  std::erase_if(all, [](const auto& file) {
    const std::string& name = file.first;
    return name != "zarvo-state.json" && name.rfind("sessions/", 0) != 0 && name.rfind("session-artifacts/", 0) != 0;
  });
  return all;
}

TEST(QuietStart, ASecondStartWritesNoneOfTheStoresFiles) {
  testing::TempEnv env;
  testing::write_session_home(env.app_data(), 50, 4);
  testing::HeadlessRun first = testing::run_headless(ZARVO_PROGRAM, kVersionCall);
  ASSERT_EQ(first.exit_code, 0) << first.out;
  auto before = store_files(env.app_data());
  ASSERT_EQ(before.size(), 1u + 51u + 50u);  // the store file, the index and sessions, the artifacts

  testing::HeadlessRun second = testing::run_headless(ZARVO_PROGRAM, kVersionCall);
  ASSERT_EQ(second.exit_code, 0) << second.out;
  EXPECT_TRUE(testing::files_changed(before, store_files(env.app_data())).empty());
}

}  // namespace
}  // namespace zarvo
