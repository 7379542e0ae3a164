// A start looks at no session file: `zarvo --headless` run under strace on a
// data folder of 200 saved sessions and on one of 2 names no session file or
// artifacts file in any call (open, stat, access, unlink); the listing and a
// session's messages answer as before, read when asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "support/headless_child.h"
#include "support/session_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

const char* kVersionCall =
    "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\",\"payload\":null}}\n";

// strace from PATH; empty when it is not installed.
fs::path find_strace() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    fs::path candidate = fs::path(dir) / "strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The calls naming a file of one session ("<id>.jsonl" in "sessions",
// "<id>.json" in "session-artifacts") in one traced start of the program.
int session_file_calls(const testing::TempEnv& env, const fs::path& strace) {
  const fs::path trace = env.root() / "start.trace";
  const fs::path wrapper = env.root() / "traced-zarvo";
  {
    std::ofstream out(wrapper);
    out << "#!/bin/sh\nexec '" << strace.string() << "' -f -qq -e trace=%file,%stat -o '" << trace.string() << "' '"
        << ZARVO_PROGRAM << "' \"$@\"\n";
  }
  fs::permissions(wrapper, fs::perms::owner_all);
  testing::HeadlessRun run = testing::run_headless(wrapper.c_str(), kVersionCall);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("\"id\":1"), std::string::npos) << run.out;
  std::ifstream in(trace);
  EXPECT_TRUE(in.good()) << "no trace at " << trace;
  // Relative names too: a call through a folder's descriptor names the file alone.
  const std::regex session_file("\"[^\"]*session-[0-9]+\\.jsonl?\"");
  int calls = 0;
  std::string line;
  while (std::getline(in, line))
    if (std::regex_search(line, session_file)) ++calls;
  return calls;
}

// A home of `sessions` saved sessions: one start first, so the folder is in
// the form the program leaves it, then the session files named by a traced
// start; then the listing and the messages of the last session, asked of an
// untraced run.
struct StartLooks {
  int session_file_calls = -1;
  Json listed;
  Json messages;
};

StartLooks start_with_sessions(int sessions, const fs::path& strace) {
  testing::TempEnv env;
  testing::write_session_home(env.app_data(), sessions, 4);
  StartLooks looks;
  EXPECT_EQ(testing::run_headless(ZARVO_PROGRAM, kVersionCall).exit_code, 0);
  looks.session_file_calls = session_file_calls(env, strace);
  std::string calls =
      "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"chat:get-sessions\",\"payload\":null}}\n"
      "{\"id\":2,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"chat:get-messages\",\"payload\":\"" +
      testing::session_home_id(sessions - 1) + "\"}}\n";
  testing::HeadlessRun run = testing::run_headless(ZARVO_PROGRAM, calls);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  auto replies = testing::replies_by_id(run.out);
  looks.listed = replies["1"];
  looks.messages = replies["2"];
  return looks;
}

TEST(StartFileLooks, AStartNamesNoSessionFileWhateverTheNumberOfSessions) {
  fs::path strace = find_strace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  StartLooks few = start_with_sessions(2, strace);
  StartLooks many = start_with_sessions(200, strace);
  EXPECT_EQ(few.session_file_calls, 0);
  EXPECT_EQ(many.session_file_calls, 0);
  for (const auto* home : {&few, &many}) {
    const int sessions = home == &few ? 2 : 200;
    ASSERT_EQ(home->listed["value"].size(), static_cast<size_t>(sessions)) << home->listed.dump();
    // Newest first.
    EXPECT_EQ(home->listed["value"][0]["id"], testing::session_home_id(sessions - 1));
    EXPECT_EQ(home->listed["value"][0]["title"], "会话 " + std::to_string(sessions - 1));
    const Json& messages = home->messages["value"];
    ASSERT_EQ(messages.size(), 4u) << home->messages.dump();
    EXPECT_EQ(messages[3]["content"], "消息 3 of session " + std::to_string(sessions - 1));
  }
}

}  // namespace
}  // namespace zarvo
