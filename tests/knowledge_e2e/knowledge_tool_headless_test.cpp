// The knowledge tool's library channels through `zarvo --headless`: a glob
// in byte order, a search with a CRLF line's snippet, a read window, and a
// link out of the knowledge folder that is never read.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_store.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string call(int id, const char* channel, const Json& payload) {
  return Json{{"id", id}, {"cmd", "ipc_invoke"}, {"args", {{"channel", channel}, {"payload", payload}}}}.dump() + "\n";
}

TEST(KnowledgeToolHeadless, GlobGrepAndReadTheWorkspaceKnowledge) {
  testing::TempEnv env;
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(testing::initial_local_store()));
  const fs::path knowledge = env.home() / ".zarvo" / "spaces" / "default" / "knowledge";
  testing::write_file(knowledge / "b.md", "alpha\r\n  Beta line  \r\ngamma\n");
  testing::write_file(knowledge / "A.md", "nothing here\n");
  testing::write_file(knowledge / "sub" / "c.txt", "beta again\n");
  testing::write_file(env.root() / "outside" / "secret.md", "beta secret\n");
  fs::create_symlink(env.root() / "outside" / "secret.md", knowledge / "leak.md");

  std::string input = call(1, "knowledge:glob", {{"pattern", "*"}}) +
                      call(2, "knowledge:grep", {{"path", "knowledge"}, {"query", "BETA"}}) +
                      call(3, "knowledge:read", {{"path", "b.md"}, {"offset", 1}, {"limit", 1}}) +
                      call(4, "knowledge:read", {{"path", "leak.md"}});
  auto run = testing::run_headless(ZARVO_PROGRAM, input);
  auto replies = testing::replies_by_id(run.out);
  ASSERT_EQ(replies.size(), 4u) << run.out;

  const Json& glob = replies["1"]["value"];
  ASSERT_TRUE(glob.is_object()) << replies["1"].dump();
  std::vector<std::string> paths;
  for (const Json& f : glob["files"]) paths.push_back(f["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"A.md", "b.md", "sub/c.txt"}));

  const Json& grep = replies["2"]["value"];
  ASSERT_EQ(grep["hits"].size(), 2u) << replies["2"].dump();
  EXPECT_EQ(grep["hits"][0]["snippet"], "Beta line");
  EXPECT_EQ(grep["hits"][0]["lineNumber"], 2);
  EXPECT_EQ(grep["hits"][1]["path"], "sub/c.txt");

  const Json& read = replies["3"]["value"];
  EXPECT_EQ(read["content"], "  Beta line  ");
  EXPECT_EQ(read["lineStart"], 2);
  EXPECT_EQ(read["totalLines"], 3);

  EXPECT_EQ(replies["4"].value("error", ""), "parent directory traversal is not allowed") << replies["4"].dump();
}

}  // namespace
}  // namespace zarvo
