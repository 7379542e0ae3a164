// From outside: `zarvo --headless` with the daemon and its sidecar running;
// the program's end takes the sidecar with it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

TEST(DaemonExit, TheProgramsEndEndsTheSidecar) {
  testing::TempEnv env;
  testing::HeadlessSession program(ZARVO_PROGRAM);
  Json weixin{{"enabled", true}, {"autoStartSidecar", true}, {"sidecarCommand", "sleep"}, {"sidecarArgs", {"30"}}};
  Json started =
      testing::reply_value(program.invoke(1, "assistant:daemon-start", Json{{"port", 0}, {"weixin", weixin}}));
  ASSERT_TRUE(started["weixin"]["sidecarRunning"].get<bool>()) << started.dump();
  pid_t sidecar = started["weixin"]["sidecarPid"].get<pid_t>();
  ASSERT_EQ(::kill(sidecar, 0), 0);

  EXPECT_EQ(program.finish(), 0);
  // The program reaped it before it ended; nothing of that id is left.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = ::kill(sidecar, 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace zarvo
