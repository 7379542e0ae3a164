// One program per home, as a person meets it: a second `zarvo --headless`
// (or a window) started on a home that a running one serves refuses to
// start, says which process holds the home and leaves its files alone; the
// running one goes on and keeps what it was told. A program ended by kill -9
// leaves no lock behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/headless_session.h"
#include "support/program_output.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSession;
using testing::reply_value;

using Ran = testing::ProgramOutput;

Ran run_program(const std::string& arguments) { return testing::run_program_output(ZARVO_PROGRAM, arguments); }

TEST(OneProgramPerHome, ASecondProgramRefusesAndNamesTheRunningOne) {
  testing::TempEnv env;
  HeadlessSession first(ZARVO_PROGRAM);
  ASSERT_EQ(reply_value(first.invoke(1, "db:save-settings", Json{{"image_quality", "first"}}))["success"], true);
  // What a start writes first: its boot record.
  const fs::path boot = env.app_data() / "diagnostic-reports" / "runtime-state.json";
  const std::string booted = testing::read_file(boot);

  for (const char* arguments : {"--headless", ""}) {
    SCOPED_TRACE(arguments);
    Ran second = run_program(arguments);
    EXPECT_EQ(second.exit_code, 1) << second.out;
    // One line, said before anything else was done.
    EXPECT_EQ(second.out.rfind("zarvo: 另一个 Zarvo 正在使用数据目录 " + env.app_data().string() + "（进程 " +
                                   std::to_string(first.pid()) + "）",
                               0),
              0u)
        << second.out;
    EXPECT_EQ(second.out.find('\n'), second.out.size() - 1) << second.out;
  }
  EXPECT_EQ(testing::read_file(boot), booted);

  ASSERT_EQ(reply_value(first.invoke(2, "db:save-settings", Json{{"image_quality", "still first"}}))["success"], true);
  EXPECT_EQ(first.finish(), 0);
  // The home is free again once the first has ended.
  HeadlessSession third(ZARVO_PROGRAM);
  EXPECT_EQ(reply_value(third.invoke(1, "db:get-settings", nullptr))["image_quality"], "still first");
  EXPECT_EQ(third.finish(), 0);
}

TEST(OneProgramPerHome, AKilledProgramLeavesNoLock) {
  testing::TempEnv env;
  {
    HeadlessSession killed(ZARVO_PROGRAM);
    ASSERT_EQ(reply_value(killed.invoke(1, "db:save-settings", Json{{"image_quality", "kept"}}))["success"], true);
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    EXPECT_EQ(killed.finish(), -1);  // ended by the signal
  }
  HeadlessSession next(ZARVO_PROGRAM);
  EXPECT_EQ(reply_value(next.invoke(1, "db:get-settings", nullptr))["image_quality"], "kept");
  EXPECT_EQ(next.finish(), 0);
}

}  // namespace
}  // namespace zarvo
