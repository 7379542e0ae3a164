// What reads the accounts: the three channels with the account detail and
// the platform bindings, the knowledge note sync and the prompt's block.
#include <fstream>
#include <set>

#include "accounts/account_detail.h"
#include "accounts/account_platform_bindings.h"
#include "accounts/account_rules.h"
#include "accounts/brand_account_context.h"
#include "accounts/knowledge_note_accounts.h"
#include "accounts_fixture.h"
#include "commands/channel_table.h"
#include "commands/dispatch.h"
#include "commands/family_routers.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/text_paths.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::AccountsTest;

AccountSummary summary(std::string id, std::string platform, std::string updated,
                       std::optional<std::string> space = std::nullopt) {
  AccountSummary s;
  s.id = std::move(id);
  s.platform = std::move(platform);
  s.username = s.id + "-name";
  s.updated_at = std::move(updated);
  s.bound_space_id = std::move(space);
  return s;
}

TEST_F(AccountsTest, ChannelsAnswerAndForeignNamesTravelOn) {
  Json list = dispatch_ipc_channel(*state, "accounts:list", nullptr).value();
  EXPECT_EQ(list, (Json{{"accounts", Json::array()}, {"success", true}}));
  Json health = dispatch_ipc_channel(*state, "accounts:health", Json("anything")).value();
  EXPECT_EQ(health["accountCount"], 0);
  for (const char* platform : {"xiaohongshu", "douyin", "bilibili"})
    EXPECT_EQ(health["platformAccounts"][platform], (Json{{"bound", false},
                                                          {"id", nullptr},
                                                          {"platform", platform},
                                                          {"profileId", nullptr},
                                                          {"source", nullptr},
                                                          {"username", nullptr}}));
  for (const char* name : {"ACCOUNTS:LIST", "accounts:lists", "accounts:other"})
    EXPECT_FALSE(channel_handled(route_family(kAccountsFamily, *state, name, Json::object()))) << name;

  start();
  list = dispatch_ipc_channel(*state, "accounts:list", nullptr).value();
  ASSERT_EQ(list["accounts"].size(), 1u);
  EXPECT_EQ(list["accounts"][0].size(), 14u);
  EXPECT_EQ(dispatch_ipc_channel(*state, "accounts:health", nullptr).value()["platformAccounts"]["xiaohongshu"]["bound"],
            true);
}

TEST_F(AccountsTest, BindingsChooseTheNewestOfEachPlatform) {
  std::vector<AccountSummary> accounts{summary("a", "xiaohongshu", "200"), summary("b", "xiaohongshu", "300"),
                                       summary("c", "xiaohongshu", "300"), summary("d", "wechat", "999"),
                                       summary("e", "douyin", "1")};
  accounts[2].platform_user_id = "uid-c";
  Json bindings = platform_account_bindings(accounts);
  EXPECT_EQ(bindings.size(), 3u);
  EXPECT_EQ(bindings["xiaohongshu"], (Json{{"bound", true},
                                           {"id", "uid-c"},
                                           {"platform", "xiaohongshu"},
                                           {"profileId", "c"},
                                           {"source", "account_profile"},
                                           {"username", "c-name"}}));
  EXPECT_EQ(bindings["douyin"]["id"], nullptr);
  EXPECT_EQ(bindings["douyin"]["bound"], true);
  EXPECT_EQ(bindings["bilibili"]["bound"], false);
}

TEST_F(AccountsTest, AccountDetail) {
  for (const Json& payload : {Json::object(), Json{{"accountId", "  "}}, Json{{"accountId", 5}, {"id", "account-u-1"}}})
    EXPECT_EQ(get_account_detail(*state, payload).error(), "accountId 不能为空") << payload.dump();
  EXPECT_EQ(get_account_detail(*state, Json{{"id", "nobody"}}).error(), "账号档案不存在");
  start();
  // Before any item exists: empty lists, defaults, all six paths.
  Json fresh = get_account_detail(*state, Json{{"accountId", " account-u-1 "}}).value();
  EXPECT_EQ(fresh["posts"], Json::array());
  EXPECT_EQ(fresh["artifactPaths"].size(), 6u);
  EXPECT_EQ(fresh["artifactPaths"]["root"], folder().string());
  EXPECT_FALSE(fresh["artifactPaths"].contains("learningState"));

  const fs::path posts = folder() / "posts";
  ASSERT_TRUE(save_json_file(posts / "note-a.json", Json{{"id", "a"}, {"updatedAt", "500"}, {"title", "  "}}).ok());
  ASSERT_TRUE(save_json_file(posts / "note-b.json", Json{{"id", "b"}, {"updatedAt", "500"}, {"stats", nullptr}}).ok());
  ASSERT_TRUE(save_json_file(posts / "note-c.json", Json{{"id", "c"}, {"publishedAt", "90"}}).ok());
  ASSERT_TRUE(save_json_file(posts / "empty.json", Json::object()).ok());
  ASSERT_TRUE(save_json_file(posts / "note-d.json", Json{{"id", "d"}, {"updatedAt", "1000"}}).ok());
  std::ofstream(posts / "bad.json") << "{";
  std::ofstream(posts / "upper.JSON") << "{}";
  ASSERT_TRUE(
      save_json_file(folder() / "media" / "m.json", Json{{"url", " "}, {"src", "  /p/a.png "}, {"capturedAt", "1"}})
          .ok());
  ASSERT_TRUE(save_json_file(
                  folder() / "comments" / "note-x.comments.json",
                  Json{{"postId", "x"}, {"platform", "xiaohongshu"}, {"comments", Json::array({Json{{"text", "好"}}})}})
                  .ok());
  ASSERT_TRUE(save_json_file(folder() / "comments" / "odd.json", Json::array({1})).ok());

  Json detail = dispatch_ipc_channel(*state, "accounts:get", Json{{"accountId", "account-u-1"}}).value();
  std::vector<std::string> ids;
  for (const Json& p : detail["posts"]) ids.push_back(p["id"]);
  // Keys compare as text: "90" before "500" before "1000"; equal keys by
  // the greater id; no key at all last.
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "b", "a", "d", "empty"}));
  EXPECT_EQ(detail["posts"][2]["title"], "未命名内容");
  EXPECT_EQ(detail["posts"][1]["stats"], nullptr);
  EXPECT_EQ(detail["posts"][2]["stats"], Json::object());
  EXPECT_EQ(detail["posts"][2]["tags"], Json::array());
  EXPECT_EQ(detail["posts"][4]["title"], "未命名内容");
  ASSERT_EQ(detail["media"].size(), 1u);
  EXPECT_EQ(detail["media"][0]["url"], "/p/a.png");
  EXPECT_EQ(detail["media"][0]["kind"], "media");
  EXPECT_EQ(detail["media"][0]["index"], 0);
  EXPECT_EQ(detail["media"][0]["id"], "/p/a.png");
  ASSERT_EQ(detail["comments"].size(), 1u);
  EXPECT_EQ(detail["comments"][0]["postId"], "x");
  EXPECT_EQ(detail["comments"][0]["likes"], 0);
  EXPECT_EQ(detail["comments"][0]["id"], text_hash_hex(R"({"text":"好"})"));
  EXPECT_EQ(detail["memoryCandidates"].is_object(), true);
  EXPECT_EQ(detail["account"]["id"], "account-u-1");

  std::ofstream(root() / "catalog.json") << "{corrupt";
  EXPECT_EQ(get_account_detail(*state, Json{{"accountId", "account-u-1"}}).error(), "账号档案不存在");
}

TEST_F(AccountsTest, NoteSyncWritesTranscriptsThenLearns) {
  start();
  Json posts = Json::array({Json{{"platformPostId", "n-1"}, {"videoUrl", "https://v/1"}},
                            Json{{"platformPostId", "p2"}, {"url", " https://x/a?b=c "}, {"videoUrl", "https://v/2"}},
                            Json{{"platformPostId", "p3"}, {"title", "图文"}}});
  post("/api/accounts/account-u-1/posts/batch", Json{{"posts", posts}});

  std::set<std::string> keys =
      note_match_keys("knowledge-n-1", Json{{"sourceUrl", "https://x/a?b=c"}, {"videoUrl", 7}});
  EXPECT_TRUE(keys.count("n-1"));
  EXPECT_TRUE(keys.count("knowledge-n-1"));
  EXPECT_TRUE(keys.count(sanitize_file_name("https://x/a?b=c")));
  EXPECT_TRUE(post_matches_note(Json{{"transcriptionSourceNoteId", "knowledge-n-1"}}, keys));
  EXPECT_TRUE(post_matches_note(Json{{"id", sanitize_file_name("https://x/a?b=c")}}, keys));
  EXPECT_FALSE(post_matches_note(Json{{"id", "n-2"}}, keys));
  EXPECT_FALSE(post_matches_note(Json("n-1"), keys));

  Json none = sync_knowledge_note_to_accounts(*state, "other", Json{{"id", "other"}}, "t", std::nullopt).value();
  EXPECT_EQ(
      none,
      (Json{{"accountsUpdated", 0}, {"postsUpdated", 0}, {"refreshedAccounts", Json::array()}, {"success", true}}));

  Json failed = sync_knowledge_note_to_accounts(*state, "knowledge-n-1", Json{{"id", "knowledge-n-1"}}, std::nullopt,
                                                std::string("转写失败"))
                    .value();
  EXPECT_EQ(failed["postsUpdated"], 1);
  EXPECT_EQ(failed["refreshedAccounts"], Json::array());
  Json stored = read_json_file(folder() / "posts" / "note-n-1.json").value();
  EXPECT_EQ(stored["transcriptionStatus"], "failed");
  EXPECT_EQ(stored["transcriptionError"], "转写失败");
  Json learning = read_json_file(folder() / "learning-state.json").value();
  EXPECT_EQ(learning["status"], "transcription_failed");
  EXPECT_EQ(learning["failedVideoTranscriptions"], 1);
  EXPECT_EQ(learning["pendingVideoTranscriptions"], 0);

  Json both = sync_knowledge_note_to_accounts(*state, "knowledge-n-1",
                                              Json{{"id", "knowledge-n-1"}, {"sourceLink", "https://x/a?b=c"}},
                                              std::string("视频文字"), std::nullopt)
                  .value();
  EXPECT_EQ(both["postsUpdated"], 2);
  EXPECT_EQ(both["accountsUpdated"], 1);
  ASSERT_EQ(both["refreshedAccounts"].size(), 1u);
  EXPECT_EQ(both["refreshedAccounts"][0]["learningStatus"], "completed");
  stored = read_json_file(folder() / "posts" / "note-n-1.json").value();
  EXPECT_EQ(stored["transcript"], "视频文字");
  EXPECT_EQ(stored["transcriptionError"], nullptr);
  EXPECT_EQ(stored["transcriptionSourceNoteId"], "knowledge-n-1");
  EXPECT_TRUE(read_account_catalog(*state)->accounts.at(0).last_learned_at.has_value());
}

TEST_F(AccountsTest, PromptBlockChoosesTheBoundNewestAccountAndCutsItsFiles) {
  EXPECT_FALSE(build_account_context_block(*state));
  EXPECT_EQ(truncate_with_marker(std::string(9000, 'a'), 9000), std::string(9000, 'a'));
  EXPECT_EQ(truncate_with_marker(std::string(9001, 'a'), 9000), std::string(9000, 'a') + "\n...[truncated]");
  EXPECT_EQ(truncate_with_marker("😀😀😀", 2), "😀😀\n...[truncated]");

  AccountCatalog catalog;
  catalog.accounts = {summary("account-old", "xiaohongshu", "100", "default"), summary("account-new", "douyin", "900"),
                      summary("account-tie", "bilibili", "100", "s2")};
  ASSERT_TRUE(write_account_catalog(*state, catalog).ok());
  auto write = [&](const std::string& platform, const std::string& id, const std::string& file,
                   const std::string& text) {
    fs::path path = root() / platform / id / file;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  };
  // Only candidates: no block.
  write("bilibili", "account-tie", "memory-candidates.json", "{\"candidates\": []}");
  EXPECT_FALSE(build_account_context_block(*state));
  write("bilibili", "account-tie", "CreatorProfile.md", " \n ");
  write("bilibili", "account-tie", "writing-style-skill/SKILL.md", std::string(8001, 's'));
  write("douyin", "account-new", "CreatorProfile.md", "newer but unbound");
  auto block = build_account_context_block(*state);
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->starts_with(
      "## 当前品牌空间的渠道账号样本上下文\n- 平台: bilibili\n- 账号: account-tie-name\n- 账号 ID: \n"
      "- 已导入历史内容: 0 条\n使用规则："));
  EXPECT_EQ(block->find("<account_creator_profile_md>"), std::string::npos);
  EXPECT_NE(block->find("<account_writing_style_skill_md>\n" + std::string(8000, 's') +
                        "\n...[truncated]\n</account_writing_style_skill_md>"),
            std::string::npos);
  EXPECT_TRUE(
      block->ends_with("<account_memory_candidates_json>\n{\"candidates\": []}\n</account_memory_candidates_json>"));
}

}  // namespace
}  // namespace zarvo
