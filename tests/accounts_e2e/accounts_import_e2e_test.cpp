// An account import from outside: `zarvo --headless` with its daemon on a
// port the system picks, the scripted model and the fake official service
// as the transcription service. A session for "xhs", posts (one a video
// without transcript), media and comments, the completion; the channels;
// a knowledge note's transcript that reaches the video post and completes
// the learning with the scripted distillation, whose candidates become
// memories; the next chat request carries the account block. And what a
// corrupt catalog and a kill during a batch leave.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app_state/app_store.h"
#include "helpers/folder_files.h"
#include "records/record.h"
#include "support/daemon_program.h"
#include "support/fake_official.h"
#include "support/fake_provider.h"
#include "support/chat_model_store.h"
#include "support/headless_session.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;
using testing::http_request;
using testing::raw_request;

constexpr char kSession[] = "s-accounts";
constexpr char kVideoPage[] = "http://127.0.0.1:9/explore/v1";
constexpr char kDistillation[] = R"({"strategyLayer": {"contentPillars": ["干皮护肤"]},
  "cognitiveLayer": {"coreBeliefs": ["保湿优先"], "valuePositions": ["怕麻烦的上班族"]},
  "contentLayer": {"ctaStyle": "轻提醒"}, "guardrails": [{"rule": "不推荐刷酸", "evidence": "第3篇"}]})";

// The store: the scripted chat model, the transcription service and the
// daemon restored on port 0.
void prepare_home(const testing::TempEnv& env, const FakeProvider& provider, const testing::FakeOfficial* service) {
  testing::write_chat_model_store(env, {provider.base_url(), "sk-acc", "gpt-4o", kSession});
  const fs::path file = env.app_data() / "zarvo-state.json";
  AppStore store = read_record_text<AppStore>(testing::read_file(file)).value();
  store.assistant_state.enabled = true;
  store.assistant_state.auto_start = true;
  store.assistant_state.port = 0;
  if (service) {
    store.settings["transcription_endpoint"] = service->api_root();
    store.settings["transcription_model"] = "whisper-1";
    store.settings["transcription_key"] = "sk-transcribe";
  }
  testing::write_file(file, record_text(store));
}

struct Api {
  int port;
  std::string token;
  testing::RawReply send(const std::string& method, const std::string& path, const Json& body = nullptr) const {
    return raw_request(port, http_request(method, path, body.is_null() ? "" : json_compact_text(body),
                                          {{"Authorization", "Bearer " + token}}));
  }
  Json post(const std::string& path, const Json& body) const {
    testing::RawReply reply = send("POST", path, body);
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
    return reply.json();
  }
};

Json text_post(int i) {
  return Json{{"platformPostId", "p" + std::to_string(i)},
              {"title", "3个方法让干皮不再起皮" + std::to_string(i)},
              {"content", "最近我觉得护肤其实很简单。所以先做好保湿，再说别的。码住慢慢看！"},
              {"url", "http://127.0.0.1:9/explore/p" + std::to_string(i)},
              {"stats", {{"likes", 100 + i}}}};
}

template <class Done>
bool wait_until(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

TEST(AccountsImportE2e, ImportTranscriptLearningMemoriesAndThePromptBlock) {
  FakeProvider provider;
  provider.script({FakeReply::json(testing::openai_json_answer(kDistillation)), testing::openai_text_reply("好的")});
  testing::FakeOfficial service;
  testing::DaemonProgram program(ZARVO_PROGRAM,
                                 [&](const testing::TempEnv& env) { prepare_home(env, provider, &service); });
  ASSERT_GT(program.port, 0);
  testing::HeadlessSession& zarvo = program.zarvo;
  const Api api{program.port, program.token()};
  EXPECT_EQ(raw_request(program.port, http_request("POST", "/api/accounts/import-sessions", "{}")).status, 401);

  Json started = api.post("/api/accounts/import-sessions",
                          Json{{"platform", "xhs"}, {"platformUserId", "u-1"}, {"username", "小鹿"}});
  ASSERT_EQ(started["success"], true) << started;
  const std::string account_id = started["account"]["id"];
  const std::string session_id = started["session"]["id"];
  EXPECT_EQ(account_id, "account-u-1");
  for (const char* key : {"account", "session", "success", "syncedMemoryCount", "workspace"})
    EXPECT_TRUE(started.contains(key)) << key;

  const std::string base = "/api/accounts/" + account_id;
  Json video{{"platformPostId", "v1"},
             {"title", "视频"},
             {"url", kVideoPage},
             {"videoUrl", "http://127.0.0.1:9/v1.mp4"}};
  Json first = api.post(base + "/posts/batch",
                        Json{{"sessionId", session_id}, {"posts", Json::array({text_post(0), text_post(1), video})}});
  EXPECT_EQ(first["inserted"], 3);
  EXPECT_EQ(first["learningStatus"], "waiting_transcription");
  EXPECT_EQ(first["pendingVideoTranscriptions"], 1);
  Json more = Json::array();
  for (int i = 2; i < 11; ++i) more.push_back(text_post(i));
  EXPECT_EQ(api.post(base + "/posts/batch", Json{{"posts", more}})["postCount"], 12);
  Json media =
      api.post(base + "/media/batch",
               Json{{"sessionId", session_id},
                    {"platform", "小红书"},
                    {"media",
                     Json::array({Json{{"mediaId", "m1"}, {"kind", "image"}, {"url", "http://127.0.0.1:9/a.jpg"}},
                                  Json{{"mediaId", "m2"}, {"kind", "video"}, {"postId", "v1"}}})}});
  EXPECT_EQ(media["mediaCount"], 2);
  EXPECT_EQ(media["sessionId"], session_id);
  Json comments = api.post(base + "/comments/batch",
                           Json{{"postId", "p0"},
                                {"comments", Json::array({Json{{"commentId", "c1"}, {"text", "有用"}},
                                                          Json{{"commentId", "c2"}, {"text", "收藏了"}}})}});
  EXPECT_EQ(comments["commentCount"], 2);
  Json completed = api.post("/api/accounts/import-sessions/" + session_id + "/complete", Json::object());
  for (const char* key : {"failedVideoTranscriptions", "learningStatus", "pendingVideoTranscriptions", "sessionId",
                          "status", "success", "syncedMemoryCount"})
    EXPECT_TRUE(completed.contains(key)) << key;
  EXPECT_EQ(completed["status"], "completed");
  EXPECT_EQ(completed["learningStatus"], "waiting_transcription");

  const fs::path workspace = program.env.home() / ".zarvo" / "spaces" / "default";
  const fs::path folder = workspace / "accounts" / "xiaohongshu" / account_id;
  for (const char* file : {"profile.json", "import-state.json", "posts/note-v1.json", "posts/note-p10.json",
                           "media/media-m1.json", "comments/note-p0.comments.json"})
    EXPECT_TRUE(fs::exists(folder / file)) << file;
  Json learning = read_json_file(folder / "learning-state.json").value_or(Json());
  EXPECT_EQ(learning["status"], "waiting_transcription");
  EXPECT_EQ(learning["pendingVideoTranscriptions"], 1);

  int id = 1;
  Json list = testing::reply_value(zarvo.invoke(id++, "accounts:list", nullptr));
  ASSERT_EQ(list["accounts"].size(), 1u);
  EXPECT_EQ(list["accounts"][0]["postCount"], 12);
  Json health = testing::reply_value(zarvo.invoke(id++, "accounts:health", nullptr));
  EXPECT_EQ(health["platformAccounts"]["xiaohongshu"]["bound"], true);
  EXPECT_EQ(health["platformAccounts"]["xiaohongshu"]["profileId"], account_id);
  EXPECT_EQ(api.send("GET", "/api/accounts").json()["accountCount"], 1);
  Json detail = testing::reply_value(zarvo.invoke(id++, "accounts:get", Json{{"accountId", account_id}}));
  EXPECT_EQ(detail["posts"].size(), 12u);
  EXPECT_EQ(detail["media"].size(), 2u);
  EXPECT_EQ(detail["comments"].size(), 2u);

  // The knowledge base transcribes a note of the same video.
  const fs::path note = workspace / "knowledge" / "redbook" / "video-note";
  testing::write_file(note / "meta.json", Json{{"id", "video-note"},
                                               {"title", "视频"},
                                               {"videoUrl", kVideoPage},
                                               {"transcriptionStatus", "processing"},
                                               {"createdAt", "5"}}
                                              .dump());
  testing::write_file(note / "video.mp4", "MP4-BYTES");
  (void)zarvo.invoke(id++, "knowledge:list", Json());
  ASSERT_TRUE(wait_until([&] {
    return read_json_file(folder / "learning-state.json").value_or(Json()).value("status", "") == "completed";
  })) << read_json_file(folder / "learning-state.json").value_or(Json());
  Json post = read_json_file(folder / "posts" / "note-v1.json").value();
  EXPECT_EQ(post["transcript"], "你好");
  EXPECT_EQ(post["transcriptionStatus"], "completed");
  EXPECT_EQ(post["transcriptionSourceNoteId"], "video-note");
  EXPECT_TRUE(fs::exists(folder / "distillation" / "ai-result.json"));
  Json candidates = read_json_file(folder / "memory-candidates.json").value();
  ASSERT_FALSE(candidates["candidates"].empty());
  EXPECT_EQ(candidates["candidates"][0]["status"], "synced");
  Json memories = testing::reply_value(zarvo.invoke(id++, "memory:list", nullptr));
  size_t account_memories = 0;
  for (const Json& memory : memories) account_memories += memory.value("type", "") == "account_profile";
  EXPECT_GT(account_memories, 0u);

  zarvo.call(id++, "chat:send-message", Json{{"sessionId", kSession}, {"message", "写一篇新笔记"}}, "ipc_send");
  EXPECT_TRUE(wait_until([&] {
    for (const auto& request : provider.requests())
      if (request.body.find("## 当前品牌空间的渠道账号样本上下文") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(zarvo.finish(), 0);
}

TEST(AccountsImportE2e, CorruptCatalogIsKeptAsideAndAKilledBatchLeavesWholeFiles) {
  FakeProvider provider;
  testing::DaemonProgram program(ZARVO_PROGRAM,
                                 [&](const testing::TempEnv& env) { prepare_home(env, provider, nullptr); });
  ASSERT_GT(program.port, 0);
  const Api api{program.port, program.token()};
  const fs::path accounts = program.env.home() / ".zarvo" / "spaces" / "default" / "accounts";
  testing::write_file(accounts / "catalog.json", "{\"accounts\": [{\"id\": \"kept\", \"postCount\": \"x\"}]}");

  Json started = api.post("/api/accounts/import-sessions", Json{{"platform", "douyin"}, {"platformUserId", "d-1"}});
  ASSERT_EQ(started["success"], true) << started;
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(accounts))
    aside += entry.path().filename().string().starts_with("catalog.json.corrupt-");
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(api.send("GET", "/api/accounts").json()["accountCount"], 1);

  // A 64-post batch of 2 KiB posts, and a kill while it is written.
  Json posts = Json::array();
  for (int i = 0; i < 64; ++i)
    posts.push_back(Json{{"platformPostId", "k" + std::to_string(i)}, {"content", std::string(2048, 'a' + i % 26)}});
  const std::string body = json_compact_text(Json{{"posts", posts}});
  std::thread sender([&] {
    (void)raw_request(program.port, http_request("POST", "/api/accounts/account-d-1/posts/batch", body,
                                                 {{"Authorization", "Bearer " + api.token}}));
  });
  const fs::path folder = accounts / "douyin" / "account-d-1" / "posts";
  wait_until([&] { return !list_folder_entries(folder).empty(); }, std::chrono::seconds(10));
  ::kill(program.zarvo.pid(), SIGKILL);
  sender.join();
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) continue;  // a temporary file, never a post
    auto stored = read_json_file(entry.path());
    ASSERT_TRUE(stored) << name;
    EXPECT_EQ((*stored)["content"].get<std::string>().size(), 2048u) << name;
  }
  for (const char* file : {"catalog.json"}) EXPECT_TRUE(read_json_file(accounts / file).has_value()) << file;
}


TEST(AccountsImportE2e, HealthIsAnsweredWhileABatchWaitsForTheModel) {
  FakeProvider provider;
  FakeReply stalled;
  stalled.content_type = "application/json";
  stalled.stall = true;
  provider.script({stalled});
  testing::DaemonProgram program(ZARVO_PROGRAM,
                                 [&](const testing::TempEnv& env) { prepare_home(env, provider, nullptr); });
  ASSERT_GT(program.port, 0);
  const Api api{program.port, program.token()};
  ASSERT_EQ(api.post("/api/accounts/import-sessions", Json{{"platform", "xhs"}, {"platformUserId", "u-2"}})["success"],
            true);
  // Ten whole posts and no video: the batch learns, and the distillation
  // waits for a model that never answers.
  Json posts = Json::array();
  for (int i = 0; i < 10; ++i) posts.push_back(text_post(i));
  testing::RawReply batch;
  std::atomic<bool> answered{false};
  std::thread sender([&] {
    batch = api.send("POST", "/api/accounts/account-u-2/posts/batch", Json{{"posts", posts}});
    answered = true;
  });
  EXPECT_TRUE(wait_until([&] { return provider.request_count() > 0; }));
  testing::RawReply health = api.send("GET", "/api/accounts/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.json()["accountCount"], 1);
  Json listed = testing::reply_value(program.zarvo.invoke(1, "accounts:list", nullptr));
  EXPECT_EQ(listed["accounts"][0]["postCount"], 10);
  EXPECT_FALSE(answered) << "the batch still waits for the model";
  provider.cut_bodies();
  sender.join();
  EXPECT_EQ(batch.status, 200) << batch.body;
  EXPECT_EQ(batch.json()["learningStatus"], "completed") << batch.body;
  EXPECT_EQ(program.zarvo.finish(), 0);
}

}  // namespace
}  // namespace zarvo
