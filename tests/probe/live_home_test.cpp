// What the probe writes into a throwaway home as the person's own set-up:
// the launch digest it keeps for the MCP server is the app's own, over a
// table of records; and against the real `zarvo --headless`, the live MCP
// and skill scenarios that need that set-up pass.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bin/zarvo_runtime_probe/child_process.h"
#include "bin/zarvo_runtime_probe/live_home.h"
#include "bin/zarvo_runtime_probe/probe_json.h"
#include "bin/zarvo_runtime_probe/probe_sha256.h"
#include "mcp/mcp_launch_approval.h"
#include "probe/probe_tree.h"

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
      {{"id", "a"}, {"name", "a"}, {"enabled", true}, {"transport", "stdio"}, {"command", "python3"},
       {"args", {"/w/tools/srv.py", "--flag=x"}}, {"env", {{"K", "v"}, {"B", "  "}}}, {"cwd", "/w"}, {"url", nullptr},
       {"oauth", {{"zarvo", {{"bearerTokenEnvVar", "TOKEN"}}}}}},
      {{"id", "b"}, {"name", "b"}, {"enabled", false}, {"transport", "streamable-http"}, {"command", nullptr},
       {"args", nullptr}, {"env", nullptr}, {"cwd", nullptr}, {"url", "http://127.0.0.1:1/mcp"},
       {"oauth", {{"bearerTokenEnvVar", "OTHER"}}}},
  };
  for (const Json& record : records) {
    if (record.empty()) continue;  // no node or MCP test servers here: nothing was written
    auto read = zarvo::read_record_value<zarvo::McpServerRecord>(record);
    ASSERT_TRUE(read.ok()) << read.error() << record.dump();
    EXPECT_EQ(mcp_launch_digest_of(record), zarvo::mcp_launch_digest(read.value())) << record.dump();
  }
}

TEST(ProbeHome, TheLiveScenariosThatNeedTheUsersSetUpPass) {
  if (!mcp_server_home(ProbeRoots{ZARVO_SOURCE_DIR, ZARVO_SOURCE_DIR, ""}))
    GTEST_SKIP() << mcp_server_home(ProbeRoots{ZARVO_SOURCE_DIR, ZARVO_SOURCE_DIR, ""}).error();
  testing::TempFolder runs;
  for (const char* scenario : {"mcp-list-tools", "mcp-call-tool", "mcp-resource-read", "skill-activation",
                               "skill-no-false-positive"}) {
    ChildLimits limits;
    limits.time_limit = std::chrono::seconds(180);
    limits.working_dir = ZARVO_SOURCE_DIR;
    Result<ChildOutput> ran = run_child(
        ZARVO_PROBE_PROGRAM, {"--output-dir", runs.path().string(), "run-scenario", scenario, "--provider", "live"}, limits);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->exit_code, 0) << scenario << "\n" << ran->out << ran->err;
    Result<Json> report = parse_json_text(ran->out);
    ASSERT_TRUE(report) << scenario << ": " << ran->out;
    EXPECT_EQ(report->value("status", ""), "passed") << scenario << "\n" << ran->out;
  }
}

}  // namespace
}  // namespace probe
