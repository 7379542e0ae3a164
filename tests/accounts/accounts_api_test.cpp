// The Accounts API as the daemon calls it: the route table and the body
// readers, a session's start and completion, the three batches with their
// preambles, and what the folder holds afterwards.
#include <functional>
#include <set>

#include <fstream>

#include "accounts/account_catalog.h"
#include "accounts/account_items.h"
#include "accounts_fixture.h"
#include "commands/dispatch.h"
#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The JSON files a folder holds, by their paths, as the test sees them.
std::vector<fs::path> json_files_in(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (has_json_extension(entry.path().filename().string())) found.push_back(entry.path());
  return found;
}
using testing::AccountsTest;

Json posts_body(Json posts, Json extra = Json::object()) {
  Json body{{"posts", std::move(posts)}};
  for (auto& [k, v] : extra.items()) body[k] = v;
  return body;
}

Json many(const std::string& key, int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) list.push_back(Json{{key, "id-" + std::to_string(i)}, {"text", "t"}});
  return list;
}

TEST_F(AccountsTest, RouteTable) {
  EXPECT_EQ(call("OPTIONS", "/api/accounts/anything")["status"], 204);
  Json health = call("GET", "/api/accounts");
  EXPECT_EQ(health["status"], 200);
  EXPECT_EQ(health["body"], call("GET", "/api/accounts/health/?x=1")["body"]);
  EXPECT_EQ(health["body"]["batchLimit"], 64);
  EXPECT_EQ(health["body"]["routes"]["completeImportSession"], "/api/accounts/import-sessions/{sessionId}/complete");

  struct NotFound {
    const char* method;
    const char* target;
    const char* path;
  };
  for (const NotFound& c :
       {NotFound{"GET", "/api/accounts/other", "/api/accounts/other"},
        NotFound{"POST", "/api/accounts/posts/batch", "/api/accounts/posts/batch"},
        NotFound{"post", "/api/accounts/import-sessions//?q=1", "/api/accounts/import-sessions"},
        NotFound{"PUT", "/api/accounts/import-sessions", "/api/accounts/import-sessions"},
        NotFound{"DELETE", "/api/accounts", "/api/accounts"},
        NotFound{"POST", "/api/accounts/import-sessions/s-1", "/api/accounts/import-sessions/s-1"}}) {
    Json reply = call(c.method, c.target, "{}");
    EXPECT_EQ(reply["status"], 404) << c.target;
    EXPECT_EQ(reply["body"], (Json{{"error", "Accounts API route not found"}, {"path", c.path}, {"success", false}}))
        << c.target;
  }
  // Batch routes come before the completion: this names the account
  // "import-sessions/x", which no catalog holds.
  EXPECT_EQ(post("/api/accounts/import-sessions/x/posts/batch", posts_body(many("id", 1)))["error"], "账号档案不存在");
  EXPECT_EQ(post("/api/accounts/..%2F..%2Fx/posts/batch", posts_body(many("id", 1)))["error"], "账号档案不存在");
  EXPECT_EQ(post("/api/accounts/import-sessions/s-1/complete", Json::object())["error"], "导入会话不存在");

  const std::pair<const char*, const char*> prefixes[] = {
      {"/api/accounts/import-sessions", "account import session request 无法解析: "},
      {"/api/accounts/a/posts/batch", "account posts batch request 无法解析: "},
      {"/api/accounts/a/comments/batch", "account comments batch request 无法解析: "},
      {"/api/accounts/a/media/batch", "account media batch request 无法解析: "},
      {"/api/accounts/import-sessions/s/complete", "account import complete request 无法解析: "}};
  for (const auto& [target, prefix] : prefixes) {
    for (const char* body : {"", "{\"sessionId\": 1, \"status\": 2, \"platform\": 3}", "{} x"}) {
      Json reply = call("POST", target, body);
      EXPECT_EQ(reply["status"], 400) << target << body;
      EXPECT_TRUE(reply["error"].get<std::string>().starts_with(prefix)) << reply.dump();
    }
  }
  Json twice = call("POST", "/api/accounts/import-sessions", R"({"platform": "xhs", "platform": "xhs"})");
  EXPECT_NE(twice["error"].get<std::string>().find("duplicate field"), std::string::npos);
}

TEST_F(AccountsTest, SessionStartWritesProfileStateAndCatalog) {
  Json reply = start("  u-1 ", Json{{"options", {{"postLimit", 50}}},
                                    {"profile", {{"stats", {{"fans", 3}}}}},
                                    {"homepageUrl", " https://h/u "},
                                    {"bio", "  "}});
  EXPECT_EQ(reply["success"], true);
  EXPECT_EQ(reply["account"], (Json{{"id", "account-u-1"}, {"platform", "xiaohongshu"}, {"username", "小鹿"}}));
  EXPECT_EQ(reply["session"]["status"], "running");
  EXPECT_TRUE(reply["session"]["id"].get<std::string>().starts_with("account-import-"));
  EXPECT_TRUE(reply.contains("syncedMemoryCount"));
  EXPECT_EQ(reply["workspace"]["id"], "default");

  for (const char* sub : {"posts", "comments", "media"}) EXPECT_TRUE(fs::is_directory(folder() / sub)) << sub;
  Json profile = read_json_file(folder() / "profile.json").value();
  EXPECT_EQ(profile["id"], "account-u-1");
  EXPECT_EQ(profile["platformUserId"], "u-1");
  EXPECT_EQ(profile["homepageUrl"], "https://h/u");
  EXPECT_EQ(profile["stats"], (Json{{"fans", 3}}));
  EXPECT_EQ(profile["raw"]["stats"]["fans"], 3);
  EXPECT_EQ(profile["schemaVersion"], 1);
  Json import_state = read_json_file(folder() / "import-state.json").value();
  EXPECT_EQ(import_state["activeSessionId"], reply["session"]["id"]);
  ASSERT_EQ(import_state["sessions"].size(), 1u);
  EXPECT_EQ(import_state["sessions"][0]["requestedPostLimit"], 50);
  EXPECT_EQ(import_state["sessions"][0]["startedAt"], profile["createdAt"]);

  AccountCatalog catalog = read_account_catalog(*state).value();
  ASSERT_EQ(catalog.accounts.size(), 1u);
  const AccountSummary& entry = catalog.accounts[0];
  EXPECT_EQ(entry.platform, "xiaohongshu");
  EXPECT_EQ(entry.bound_space_id, "default");
  EXPECT_EQ(entry.last_imported_at, entry.created_at);

  // The same user id again: one entry, its first createdAt, one session.
  catalog.accounts[0].comment_count = 12;
  ASSERT_TRUE(write_account_catalog(*state, catalog).ok());
  Json second = start("u-1", Json{{"options", {{"postLimit", "all"}}}});
  AccountCatalog again = read_account_catalog(*state).value();
  ASSERT_EQ(again.accounts.size(), 1u);
  EXPECT_EQ(again.accounts[0].created_at, entry.created_at);
  EXPECT_EQ(again.accounts[0].comment_count, 0);
  Json state_again = read_json_file(folder() / "import-state.json").value();
  ASSERT_EQ(state_again["sessions"].size(), 1u);
  EXPECT_EQ(state_again["sessions"][0]["id"], second["session"]["id"]);
  EXPECT_EQ(state_again["sessions"][0]["requestedPostLimit"], "all");
}

TEST_F(AccountsTest, SessionStartRefusalsAndUnnamedAccounts) {
  Json refused = post("/api/accounts/import-sessions", Json{{"platform", " "}});
  EXPECT_EQ(refused["error"], "平台标识无效");
  EXPECT_TRUE(read_account_catalog(*state)->accounts.empty());
  Json nulled = post("/api/accounts/import-sessions", Json{{"platform", nullptr}});
  EXPECT_EQ(nulled["status"], 400);

  Json a = post("/api/accounts/import-sessions", Json{{"platform", "抖音"}, {"username", " "}})["body"];
  Json b = post("/api/accounts/import-sessions", Json{{"platform", "抖音"}})["body"];
  EXPECT_NE(a["account"]["id"], b["account"]["id"]);
  EXPECT_EQ(a["account"]["username"], "未命名账号");
  EXPECT_EQ(a["account"]["platform"], "douyin");
  Json profile = read_json_file(folder(a["account"]["id"], "douyin") / "profile.json").value();
  EXPECT_EQ(profile["displayName"], "未命名账号");
  Json h1 = post("/api/accounts/import-sessions", Json{{"platform", "douyin"}, {"homepageUrl", "https://d/1"}})["body"];
  Json h2 =
      post("/api/accounts/import-sessions", Json{{"platform", "douyin"}, {"homepageUrl", "https://d/1 "}})["body"];
  EXPECT_EQ(h1["account"]["id"], h2["account"]["id"]);
}

TEST_F(AccountsTest, PostsBatchStoresFilesAndWaitsForTranscripts) {
  start();
  const std::string route = "/api/accounts//account-u-1//posts/batch";
  EXPECT_EQ(post(route, posts_body(many("id", 65)))["error"], "单次 posts batch 最多支持 64 条");
  EXPECT_EQ(post(route, posts_body(Json::array()))["error"], "posts 不能为空");
  EXPECT_EQ(post(route, Json::object())["error"], "posts 不能为空");
  EXPECT_EQ(call("POST", "/api/accounts/ \t/posts/batch", json_compact_text(posts_body(many("id", 1))))["error"],
            "accountId 不能为空");
  EXPECT_EQ(post("/api/accounts/ACCOUNT-U-1/posts/batch", posts_body(many("id", 1)))["error"], "账号档案不存在");
  EXPECT_TRUE(json_files_in(folder() / "posts").empty());

  Json posts = Json::array({
      Json{{"platformPostId", " "}, {"noteId", "abc"}, {"title", "一"}},
      Json{{"platformPostId", "v1"}, {"videoUrl", "https://v/1"}, {"capturedAt", "5"}},
      Json{{"platformPostId", "v2"}, {"videoUrl", "https://v/2"}, {"subtitle", "字幕"}},
      Json{{"title", "没有编号"}},
      Json("text"),
      Json{{"noteId", "abc"}, {"title", "二"}},
  });
  Json reply = post(route, posts_body(posts, Json{{"platform", "other"}}));
  ASSERT_EQ(reply["status"], 200) << reply.dump();
  Json body = reply["body"];
  EXPECT_EQ(body["inserted"], 3);
  EXPECT_EQ(body["updated"], 1);
  EXPECT_EQ(body["skipped"], 0);
  EXPECT_EQ(body["failed"], Json::array({Json{{"error", "missing post id"}}, Json{{"error", "missing post id"}}}));
  EXPECT_EQ(body["postCount"], 3);
  EXPECT_EQ(body["learningStatus"], "waiting_transcription");
  EXPECT_EQ(body["pendingVideoTranscriptions"], 1);
  EXPECT_EQ(body["failedVideoTranscriptions"], 0);
  EXPECT_EQ(body["syncedMemoryCount"], 0);
  EXPECT_FALSE(body.contains("sessionId"));

  Json abc = read_json_file(folder() / "posts" / "note-abc.json").value();
  EXPECT_EQ(abc["title"], "二");
  EXPECT_EQ(abc["accountId"], "account-u-1");
  EXPECT_EQ(abc["platform"], "xiaohongshu");
  EXPECT_EQ(abc["schemaVersion"], 1);
  EXPECT_EQ(abc["capturedAt"], abc["updatedAt"]);
  Json v1 = read_json_file(folder() / "posts" / "note-v1.json").value();
  EXPECT_EQ(v1["requiresTranscript"], true);
  EXPECT_EQ(v1["transcriptionStatus"], "waiting");
  EXPECT_EQ(v1["capturedAt"], "5");
  Json v2 = read_json_file(folder() / "posts" / "note-v2.json").value();
  EXPECT_FALSE(v2.contains("transcriptionStatus"));

  Json learning = read_json_file(folder() / "learning-state.json").value();
  EXPECT_EQ(learning, (Json{{"failedVideoTranscriptions", 0},
                            {"pendingVideoTranscriptions", 1},
                            {"schemaVersion", 1},
                            {"status", "waiting_transcription"},
                            {"updatedAt", abc["updatedAt"]}}));
  Json import_state = read_json_file(folder() / "import-state.json").value();
  EXPECT_EQ(import_state["sessions"][0]["importedPostCount"], 3);
  AccountSummary entry = read_account_catalog(*state)->accounts.at(0);
  EXPECT_EQ(entry.post_count, 3);
  EXPECT_EQ(entry.last_imported_at, abc["updatedAt"].get<std::string>());
  EXPECT_FALSE(entry.last_learned_at);

  // A failed transcription stops learning instead of waiting.
  Json failed =
      post(route,
           posts_body(Json::array(
               {Json{{"platformPostId", "v1"}, {"videoUrl", "https://v/1"}, {"transcriptionStatus", " Failed "}}})));
  EXPECT_EQ(failed["body"]["learningStatus"], "transcription_failed");
  EXPECT_EQ(failed["body"]["failedVideoTranscriptions"], 1);
}

// Batch after batch into the same folder, with the folder changed by hand in
// between: every answer counts what the folder holds then, and nothing but
// the posts stays behind in it.
TEST_F(AccountsTest, PostsBatchesCountTheFolderAsItStandsEachTime) {
  start();
  const std::string route = "/api/accounts/account-u-1/posts/batch";
  auto videos = [](int first, int count) {
    Json list = Json::array();
    for (int i = first; i < first + count; ++i)
      list.push_back(Json{{"platformPostId", "v" + std::to_string(i)}, {"videoUrl", "https://v/" + std::to_string(i)}});
    return list;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    int post_count;
    int pending;
    int failed;
  };
  const fs::path posts = folder() / "posts";
  const Step steps[] = {
      {"first batch", [] {}, 64, 64, 0},
      {"one removed by hand", [&] { fs::remove(posts / "note-v3.json"); }, 127, 127, 0},
      {"one given its transcript in place",
       [&] {
         std::ofstream out(posts / "note-v5.json", std::ios::binary | std::ios::trunc);
         out << json_pretty_text(Json{{"videoUrl", "https://v/5"}, {"transcript", "字幕"}});
       },
       191, 190, 0},
      {"one marked failed by another writer",
       [&] {
         ASSERT_TRUE(
             save_json_file(posts / "note-v7.json", Json{{"videoUrl", "x"}, {"transcriptionStatus", "failed"}}).ok());
       },
       255, 253, 1},
  };
  int first = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    Json reply = post(route, posts_body(videos(first, 64)));
    first += 64;
    ASSERT_EQ(reply["status"], 200) << reply.dump();
    EXPECT_EQ(reply["body"]["inserted"], 64);
    EXPECT_EQ(reply["body"]["postCount"], step.post_count);
    EXPECT_EQ(reply["body"]["pendingVideoTranscriptions"], step.pending);
    EXPECT_EQ(reply["body"]["failedVideoTranscriptions"], step.failed);
    EXPECT_EQ(static_cast<int>(json_files_in(posts).size()), step.post_count);
    for (const auto& entry : fs::directory_iterator(posts))
      EXPECT_TRUE(has_json_extension(entry.path().filename().string())) << entry.path();
  }
  EXPECT_EQ(read_json_file(posts / "note-v200.json").value()["transcriptionStatus"], "waiting");
  EXPECT_EQ(read_account_catalog(*state)->accounts.at(0).post_count, 255);
}

// A capture hands in what the page's requests carried: the platform's
// cookies, authorization and tokens, and links signed with the visitor's
// "xsec_token". None of it is written, answered or read back by "accounts:get".
TEST_F(AccountsTest, PlatformCookiesAndTokensAreDroppedBeforeAnythingIsWritten) {
  const std::string cookie = "web_session=visitor-cookie-7f3a; a1=visitor-a1";
  const std::string signed_url =
      "https://www.xiaohongshu.com/explore/n1?xsec_token=XSEC-visitor-9c1&xsec_source=pc_feed";
  start("u-1", Json{{"homepageUrl", "https://www.xiaohongshu.com/user/profile/u-1?xsec_token=XSEC-home-1"},
                    {"profile", {{"raw", {{"headers", {{"Cookie", cookie}, {"User-Agent", "capture"}}}}}}}});
  Json post_item = {{"platformPostId", "n1"},
                    {"title", "一篇笔记"},
                    {"url", signed_url},
                    {"coverUrl", "https://ci.xhs.example/c.jpg?token=TOKEN-visitor&w=720"},
                    {"raw",
                     {{"headers", {{"Cookie", cookie}, {"authorization", "Bearer visitor-bearer"}}},
                      {"request", {{"xsec_token", "XSEC-raw"}, {"keep", "yes"}}}}}};
  Json posted = post("/api/accounts/account-u-1/posts/batch", posts_body(Json::array({post_item})));
  ASSERT_EQ(posted["status"], 200) << posted.dump();
  Json media = {{"mediaId", "m1"}, {"url", signed_url}, {"headers", {{"cookie", cookie}}}};
  ASSERT_EQ(post("/api/accounts/account-u-1/media/batch", Json{{"media", Json::array({media})}})["status"], 200);
  Json comment = {{"commentId", "c1"}, {"postId", "n1"}, {"text", "好"}, {"raw", {{"headers", {{"Cookie", cookie}}}}}};
  ASSERT_EQ(post("/api/accounts/account-u-1/comments/batch", Json{{"comments", Json::array({comment})}})["status"],
            200);

  Json stored = read_json_file(folder() / "posts" / "note-n1.json").value();
  EXPECT_EQ(stored["url"], "https://www.xiaohongshu.com/explore/n1?xsec_source=pc_feed");
  EXPECT_EQ(stored["coverUrl"], "https://ci.xhs.example/c.jpg?w=720");
  EXPECT_EQ(stored["raw"]["headers"], Json::object());
  EXPECT_EQ(stored["raw"]["request"], (Json{{"keep", "yes"}}));
  EXPECT_EQ(stored["title"], "一篇笔记");
  // Nothing the account folder or its views hold names the visitor's sign-in.
  std::string everything;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder()))
    if (entry.is_regular_file()) everything += read_file_text(entry.path()).value_or("");
  everything += dispatch_ipc_channel(*state, "accounts:get", Json{{"accountId", "account-u-1"}})->dump();
  everything += dispatch_ipc_channel(*state, "accounts:list", Json::object())->dump();
  for (const char* secret : {"visitor-cookie-7f3a", "visitor-a1", "XSEC-", "TOKEN-visitor", "visitor-bearer"})
    EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
  EXPECT_NE(everything.find("一篇笔记"), std::string::npos);
}

TEST_F(AccountsTest, ItemIdsNeverLeaveTheirFolder) {
  start();
  const std::string nul("a\0b", 3);
  Json posts = Json::array({Json{{"id", ".."}}, Json{{"id", "a/../../b"}}, Json{{"id", nul}},
                            Json{{"id", std::string(300, 'x')}}, Json{{"id", "../../../../etc/x"}}});
  Json reply = post("/api/accounts/account-u-1/posts/batch", posts_body(posts));
  ASSERT_EQ(reply["status"], 200) << reply.dump();
  // "a/../../b" and the NUL id both become "a-b": the second replaces the first.
  EXPECT_EQ(reply["body"]["inserted"], 4);
  EXPECT_EQ(reply["body"]["updated"], 1);
  std::set<std::string> names;
  for (const fs::path& path : json_files_in(folder() / "posts")) {
    EXPECT_EQ(path.parent_path(), folder() / "posts");
    std::string name = path.filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.find('\0'), std::string::npos);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 4u);
  for (const auto& entry : fs::recursive_directory_iterator(root()))
    EXPECT_TRUE(entry.path().string().starts_with(root().string()));
  for (const char* media : {"..", "a/../../b"}) {
    Json m = post("/api/accounts/account-u-1/media/batch", Json{{"media", Json::array({Json{{"mediaId", media}}})}});
    EXPECT_EQ(m["body"]["inserted"], 1);
  }
  for (const fs::path& path : json_files_in(folder() / "media")) EXPECT_EQ(path.parent_path(), folder() / "media");
}

TEST_F(AccountsTest, MediaAndCommentsBatches) {
  start();
  const std::string media = "/api/accounts/account-u-1/media/batch";
  EXPECT_EQ(post(media, Json{{"media", many("mediaId", 65)}})["error"], "单次 media batch 最多支持 64 条");
  EXPECT_EQ(post(media, Json{{"media", many("mediaId", 1)}, {"platform", "bilibili"}})["error"],
            "请求平台与账号档案平台不一致");
  Json items = Json::array({Json{{"mediaId", " "}, {"src", "cover.jpg"}}, Json(5), Json{{"id", 3}}});
  Json m = post(media, Json{{"media", items}, {"platform", "小红书"}, {"sessionId", "s-1"}})["body"];
  EXPECT_EQ(m["sessionId"], "s-1");
  EXPECT_EQ(m["inserted"], 1);
  EXPECT_EQ(m["failed"].size(), 2u);
  EXPECT_EQ(m["mediaCount"], 1);
  EXPECT_TRUE(fs::exists(folder() / "media" / "media-cover-jpg.json"));
  Json again = post(media, Json{{"media", Json::array({items[0]})}})["body"];
  EXPECT_EQ(again["updated"], 1);
  EXPECT_EQ(again["sessionId"], nullptr);

  const std::string comments = "/api/accounts/account-u-1/comments/batch";
  EXPECT_EQ(post(comments, Json{{"comments", many("commentId", 65)}})["error"], "单次 comments batch 最多支持 64 条");
  EXPECT_EQ(post(comments, Json{{"comments", Json::array()}})["error"], "comments 不能为空");
  Json list = Json::array({Json{{"commentId", "c1"}, {"text", "好"}}, Json{{"noteId", "n2"}, {"text", "无编号"}},
                           Json{{"commentId", "c1"}, {"text", "更好"}}, Json("plain")});
  Json c = post(comments, Json{{"comments", list}})["body"];
  EXPECT_EQ(c["inserted"], 3);
  EXPECT_EQ(c["updated"], 1);
  EXPECT_EQ(c["commentCount"], 3);
  Json unknown = read_json_file(folder() / "comments" / "note-unknown.comments.json").value();
  EXPECT_EQ(unknown["postId"], "unknown");
  ASSERT_EQ(unknown["comments"].size(), 2u);
  EXPECT_EQ(unknown["comments"][0]["text"], "更好");
  EXPECT_EQ(unknown["comments"][1], "plain");
  Json c2 = post(comments, Json{{"comments", list}, {"postId", "p"}})["body"];
  EXPECT_EQ(c2["commentCount"], 6);  // the default post is now "p"

  // A comments file without a comments list ends the batch naming it.
  std::ofstream(folder() / "comments" / "note-n2.comments.json") << R"({"comments": "text"})";
  Json bad = post(comments, Json{{"comments", Json::array({Json{{"noteId", "n2"}}})}});
  EXPECT_NE(bad["error"].get<std::string>().find("comments 文件结构无效: "), std::string::npos);
  // A file that does not read is kept aside, not written over.
  std::ofstream(folder() / "comments" / "note-n3.comments.json") << "{broken";
  Json kept = post(comments, Json{{"comments", Json::array({Json{{"noteId", "n3"}, {"commentId", "x"}}})}});
  EXPECT_EQ(kept["body"]["inserted"], 1);
  bool aside = false;
  for (const auto& entry : fs::directory_iterator(folder() / "comments"))
    aside = aside || entry.path().filename().string().starts_with("note-n3.comments.json.corrupt-");
  EXPECT_TRUE(aside);
  AccountSummary entry = read_account_catalog(*state)->accounts.at(0);
  EXPECT_EQ(entry.media_count, 1);
  // p 2, unknown 2, n2's list no longer a list 0, n3 1.
  EXPECT_EQ(entry.comment_count, 5);
}

TEST_F(AccountsTest, CompletionRecordsTheOutcomeAndLearns) {
  Json started = start();
  const std::string session = started["session"]["id"];
  post("/api/accounts/account-u-1/posts/batch",
       posts_body(Json::array({Json{{"id", "p1"}, {"title", "标题一"}, {"content", "正文"}}})));
  Json done = post("/api/accounts/import-sessions/" + session + "/complete", Json{{"status", "failed"}})["body"];
  EXPECT_EQ(done["status"], "failed");
  EXPECT_EQ(done["sessionId"], session);
  EXPECT_EQ(done["learningStatus"], "completed");
  EXPECT_EQ(done["pendingVideoTranscriptions"], 0);
  Json import_state = read_json_file(folder() / "import-state.json").value();
  EXPECT_EQ(import_state["sessions"][0]["status"], "failed");
  EXPECT_EQ(import_state["sessions"][0]["importedPostCount"], 1);
  EXPECT_EQ(import_state["sessions"][0]["lastError"], nullptr);
  EXPECT_TRUE(import_state["sessions"][0]["completedAt"].is_string());

  Json twice = post("/api/accounts/import-sessions/" + session + "/complete", Json{{"importedPostCount", -1}})["body"];
  EXPECT_EQ(twice["status"], "completed");
  EXPECT_EQ(read_json_file(folder() / "import-state.json").value()["sessions"][0]["importedPostCount"], -1);
  AccountSummary entry = read_account_catalog(*state)->accounts.at(0);
  ASSERT_TRUE(entry.last_learned_at);
  EXPECT_EQ(entry.updated_at, *entry.last_learned_at);
  EXPECT_TRUE(fs::exists(folder() / "CreatorProfile.md"));
  EXPECT_EQ(read_json_file(folder() / "learning-state.json").value()["status"], "completed");

  fs::remove(folder() / "import-state.json");
  EXPECT_EQ(post("/api/accounts/import-sessions/" + session + "/complete", Json::object())["error"], "导入会话不存在");
}

}  // namespace
}  // namespace zarvo
