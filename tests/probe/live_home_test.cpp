// What the probe writes into a throwaway home as the person's own set-up:
// the launch digest it keeps for the MCP server is the app's own, over a
// table of records; the brand space it writes is the app's record of one,
// its skill where the app looks for it; and against the real
// `zarvo --headless`, the live scenarios that need that set-up pass, asking
// the daemon nothing an outside caller is refused.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bin/zarvo_runtime_probe/probe_child_process.h"
#include "bin/zarvo_runtime_probe/live_home.h"
#include "bin/zarvo_runtime_probe/probe_json.h"
#include "bin/zarvo_runtime_probe/probe_sha256.h"
#include "app_state/workspace.h"
#include "mcp/mcp_launch_approval.h"
#include "probe/daemon_calls.h"
#include "probe/probe_tree.h"
#include "records/space_record.h"

namespace probe {
namespace {

TEST(ProbeHome, Sha256MatchesKnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_hex(std::string(1000, 'a')), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST(ProbeHome, TheKeptLaunchDigestIsTheApps) {
  Result<HomeSetup> home = mcp_server_home(ProbeRoots{ZARVO_SOURCE_DIR, ZARVO_SOURCE_DIR, ""});
  Json written = home ? home->store_members["mcpServers"][0] : Json::object();
  const Json records[] = {
      written,
      {{"id", "a"},
       {"name", "a"},
       {"enabled", true},
       {"transport", "stdio"},
       {"command", "python3"},
       {"args", {"/w/tools/srv.py", "--flag=x"}},
       {"env", {{"K", "v"}, {"B", "  "}}},
       {"cwd", "/w"},
       {"url", nullptr},
       {"oauth", {{"zarvo", {{"bearerTokenEnvVar", "TOKEN"}}}}}},
      {{"id", "b"},
       {"name", "b"},
       {"enabled", false},
       {"transport", "streamable-http"},
       {"command", nullptr},
       {"args", nullptr},
       {"env", nullptr},
       {"cwd", nullptr},
       {"url", "http://127.0.0.1:1/mcp"},
       {"oauth", {{"bearerTokenEnvVar", "OTHER"}}}},
  };
  for (const Json& record : records) {
    if (record.empty()) continue;  // no node or MCP test servers here: nothing was written
    auto read = zarvo::read_record_value<zarvo::McpServerRecord>(record);
    ASSERT_TRUE(read.ok()) << read.error() << record.dump();
    EXPECT_EQ(mcp_launch_digest_of(record), zarvo::mcp_launch_digest(read.value())) << record.dump();
  }
}

TEST(ProbeHome, TheBrandSpaceIsTheAppsActiveSpaceWithItsSkillInItsFolder) {
  Result<HomeSetup> home = brand_space_home(ProbeRoots{ZARVO_SOURCE_DIR, ZARVO_SOURCE_DIR, ""});
  ASSERT_TRUE(home) << home.error();
  const Json& spaces = home->store_members["spaces"];
  ASSERT_TRUE(spaces.is_array() && spaces.size() == 1) << spaces.dump();
  auto space = zarvo::read_record_value<zarvo::SpaceRecord>(spaces[0]);
  ASSERT_TRUE(space.ok()) << space.error() << spaces.dump();
  EXPECT_EQ(space.value().id, kProbeBrandSpaceId);
  EXPECT_EQ(space.value().name, kProbeBrandSpaceName);
  EXPECT_EQ("space-" + space.value().created_at, kProbeBrandSpaceId);
  EXPECT_EQ(zarvo::record_to_value(space.value()), spaces[0]) << "the app would keep other fields";
  EXPECT_EQ(home->store_members["activeSpaceId"], kProbeBrandSpaceId);
  const Json& skills = home->store_members["skills"];
  ASSERT_TRUE(skills.is_array() && skills.size() == 1) << skills.dump();
  EXPECT_EQ(skills[0]["name"], "writing-style");
  EXPECT_EQ(skills[0]["disabled"], false);

  // The skill's document in the space's own folder, where the app puts it.
  testing::TempFolder folder;
  const fs::path base = folder.path() / ".zarvo";
  auto root = zarvo::space_workspace_root(base, kProbeBrandSpaceId);
  ASSERT_TRUE(root.ok()) << root.error();
  ASSERT_EQ(home->home_files.size(), 1u);
  EXPECT_EQ(folder.path() / home->home_files[0].first, root.value() / "skills" / "writing-style" / "SKILL.md");
  EXPECT_NE(home->home_files[0].second.find("name: writing-style"), std::string::npos);
}

// The check over the recorded calls finds what an outside caller is refused.
TEST(ProbeHome, RecordedDaemonCallsNameTheChannelsAnOutsideCallerIsRefused) {
  testing::TempFolder runs;
  const fs::path run = runs.path() / "probe_wander_to_creation_1";
  fs::create_directories(run);
  const Json channels = {"spaces:list",
                         "skills:list",
                         "spaces:create",
                         "spaces:switch",
                         "wander:brainstorm",
                         "skills:enable",
                         "assistant:daemon-get-token",
                         "spaces:delete"};
  ASSERT_TRUE(write_file_whole(run / kDaemonCallsFile, Json{{"channels", channels}}.dump()));
  testing::DaemonCalls calls = testing::daemon_calls_under(runs.path());
  EXPECT_EQ(calls.runs, 1);
  EXPECT_TRUE(calls.unreadable.empty());
  const std::vector<std::string> refused = {"probe_wander_to_creation_1: \"spaces:create\"",
                                            "probe_wander_to_creation_1: \"spaces:switch\"",
                                            "probe_wander_to_creation_1: \"skills:enable\"",
                                            "probe_wander_to_creation_1: \"assistant:daemon-get-token\"",
                                            "probe_wander_to_creation_1: \"spaces:delete\""};
  EXPECT_EQ(calls.refused, refused);
}

TEST(ProbeHome, TheLiveScenariosThatNeedTheUsersSetUpPass) {
  if (!mcp_server_home(ProbeRoots{ZARVO_SOURCE_DIR, ZARVO_SOURCE_DIR, ""}))
    GTEST_SKIP() << mcp_server_home(ProbeRoots{ZARVO_SOURCE_DIR, ZARVO_SOURCE_DIR, ""}).error();
  testing::TempFolder runs;
  const std::vector<const char*> scenarios = {"mcp-list-tools",      "mcp-call-tool",           "mcp-resource-read",
                                              "skill-activation",    "skill-no-false-positive", "wander-to-creation",
                                              "torvane-save-summary"};
  for (const char* scenario : scenarios) {
    ChildLimits limits;
    limits.time_limit = std::chrono::seconds(180);
    limits.working_dir = ZARVO_SOURCE_DIR;
    Result<ChildOutput> ran =
        run_child(ZARVO_PROBE_PROGRAM,
                  {"--output-dir", runs.path().string(), "run-scenario", scenario, "--provider", "live"}, limits);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->exit_code, 0) << scenario << "\n" << ran->out << ran->err;
    Result<Json> report = parse_json_text(ran->out);
    ASSERT_TRUE(report) << scenario << ": " << ran->out;
    EXPECT_EQ(report->value("status", ""), "passed") << scenario << "\n" << ran->out;
  }
  // Each run asked the daemon only what an outside caller may.
  testing::DaemonCalls calls = testing::daemon_calls_under(runs.path());
  EXPECT_EQ(calls.runs, static_cast<int>(scenarios.size()));
  EXPECT_TRUE(calls.unreadable.empty()) << Json(calls.unreadable).dump();
  EXPECT_TRUE(calls.refused.empty()) << Json(calls.refused).dump();
}

}  // namespace
}  // namespace probe
