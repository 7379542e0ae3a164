// Long-term memory through `zarvo --headless` with its workspace in the
// test's folder and the scripted model as the official service: the changes
// and listings, the full-text search and its store fallback, the files and
// the index (rebuilt after it is deleted), the pass the fifth pending add
// starts, a manual pass whose answer is not JSON, a chat turn whose prompt
// recalls a memory by the session's intent, and one of a plain session (no
// task hints) whose prompt recalls the memory its message asks about.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app_state/app_store.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;
using testing::reply_value;

class App : public testing::HeadlessSession {
 public:
  App() : HeadlessSession(ZARVO_PROGRAM) {}
  Json value(int id, const std::string& channel, const Json& payload = nullptr) {
    return reply_value(invoke(id, channel, payload));
  }
};

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& item : list) ids.push_back(item.value("id", ""));
  return ids;
}

// The store of the scripted official service with its workspace in the
// test's folder and one session; answers the workspace.
fs::path write_store(const testing::TempEnv& env, FakeProvider& provider, const std::string& session_id,
                     std::optional<Json> metadata) {
  const fs::path workspace = env.root() / "workspace";
  testing::write_official_chat_store(env, provider, [&](AppStore& store) {
    store.settings["workspace_dir"] = workspace.string();
    ChatSessionRecord session;
    session.id = session_id;
    session.title = "周末";
    session.created_at = "1";
    session.updated_at = "2";
    session.metadata = std::move(metadata);
    store.chat_sessions.push_back(std::move(session));
  });
  return workspace;
}

TEST(MemoryE2e, ChangeSearchMaintainAndRecallMemories) {
  testing::TempEnv env;
  FakeProvider provider;
  const fs::path workspace = write_store(env, provider, "session-camp", Json{{"intent", "露营"}});
  const fs::path folder = workspace / "memory";
  App app;
  int id = 1;

  // Each add in a millisecond of its own, so the newest-first order is the
  // order of the adds.
  auto add = [&](const Json& payload) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return app.value(id++, "memory:add", payload)["id"].get<std::string>();
  };
  const std::string camping = add(Json{{"content", "我喜欢周末去露营"}});
  const std::string coffee = add(Json{{"content", "早上只喝黑咖啡"}, {"tags", "饮食"}});
  const std::string city = add(Json{{"content", "住在杭州"}});
  const std::string old = add(Json{{"content", "旧的待删记忆"}});
  EXPECT_EQ(ids_of(app.value(id++, "memory:list")), (std::vector<std::string>{old, city, coffee, camping}));

  Json found = app.value(id++, "memory:search", Json{{"query", "露营"}});
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0]["id"], camping);
  EXPECT_EQ(found[0]["ranking"]["retrievalEngine"], "sqlite-fts5-bm25");
  EXPECT_EQ(found[0]["matchReasons"], Json::array({"bm25"}));
  Json recent = app.value(id++, "memory:search", Json{{"query", ""}});
  ASSERT_EQ(recent.size(), 4u);
  EXPECT_EQ(recent[0]["matchReasons"], Json::array({"recent"}));

  Json updated = app.value(id++, "memory:update", Json{{"id", coffee}, {"content", "早上喝黑咖啡，不加糖"}});
  EXPECT_EQ(updated["revision"], 2);
  EXPECT_EQ(app.value(id++, "memory:archive", Json{{"id", city}}), (Json{{"success", true}}));
  EXPECT_EQ(app.value(id++, "memory:delete", Json(old)), (Json{{"success", true}}));
  Json archived = app.value(id++, "memory:archived");
  ASSERT_EQ(ids_of(archived), (std::vector<std::string>{old, city}));
  EXPECT_EQ(archived[0]["archiveReason"], "manual-delete");
  Json history = app.value(id++, "memory:history");
  EXPECT_EQ(history.size(), 7u);
  EXPECT_EQ(history[0]["action"], "archive");

  for (const char* name : {"catalog.json", "history.json", "MEMORY.md", "index.sqlite"})
    EXPECT_TRUE(fs::exists(folder / name)) << name;
  EXPECT_EQ(app.value(id++, "memory:diagnostics")["fingerprintMatches"], true);
  fs::remove(folder / "index.sqlite");
  fs::remove(folder / "index.sqlite-wal");
  fs::remove(folder / "index.sqlite-shm");
  EXPECT_EQ(app.value(id++, "memory:search", Json{{"query", "露营"}})[0]["id"], camping);
  Json diagnostics = app.value(id++, "memory:diagnostics");
  EXPECT_EQ(diagnostics["fingerprintMatches"], true);
  EXPECT_EQ(diagnostics["indexedCount"], 4);

  // The fifth add since the last pass runs one before it answers.
  provider.script({FakeReply::json(testing::openai_json_answer(
      R"({"summary":"整理完成","actions":[{"type":"create","content":"喜欢户外活动","memoryType":"preference"},)"
      R"({"type":"archive","targetMemoryId":")" +
      city + R"(","reason":"搬家了"}]})"))});
  app.value(id++, "memory:add", Json{{"content", "周末常去爬山"}});
  ASSERT_EQ(provider.requests().size(), 1u);
  Json request = provider.requests()[0].json();
  EXPECT_EQ(request["messages"][0]["content"],
            "You are the background long-term memory maintenance manager for Zarvo. Output strict JSON only.");
  const std::string prompt = request["messages"][1]["content"];
  EXPECT_NE(prompt.find("我喜欢周末去露营"), std::string::npos);
  EXPECT_NE(prompt.find("周末常去爬山"), std::string::npos);
  Json status = app.value(id++, "memory:maintenance-status");
  EXPECT_EQ(status["lastReason"], "mutation");
  EXPECT_EQ(status["pendingMutations"], 0);
  EXPECT_EQ(status["applied"], 1);
  EXPECT_EQ(status["archived"], 1);
  Json listed = app.value(id++, "memory:list");
  EXPECT_EQ(listed.size(), 4u);
  bool outdoors = false;
  for (const Json& m : listed) outdoors = outdoors || m["content"] == "喜欢户外活动";
  EXPECT_TRUE(outdoors);

  provider.script({FakeReply::json(testing::openai_json_answer("好的，我会整理。"))});
  EXPECT_EQ(app.value(id++, "memory:maintenance-run")["lastSummary"], "memory-maintenance:no-parse");

  // A turn in the session whose intent is camping (a send keeps the intent
  // its task hints give) recalls that memory, and the scan after it makes
  // the next pass due.
  provider.script({testing::openai_text_reply("周末露营愉快！")});
  app.call(id, "chat:send-message",
           Json{{"sessionId", "session-camp"}, {"message", "给我一些建议"}, {"taskHints", {{"intent", "露营"}}}},
           "ipc_send");
  app.reply(id++);
  Json scanned;
  for (int attempt = 0; attempt < 300; ++attempt) {
    scanned = app.value(id++, "memory:maintenance-status");
    if (scanned["lastReason"] == "query-after") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(scanned["lastReason"], "query-after");
  ASSERT_GE(provider.requests().size(), 3u);
  const std::string system = provider.requests()[2].json()["messages"][0].value("content", "");
  const size_t recall = system.find("Long-term memory recall:");
  ASSERT_NE(recall, std::string::npos) << system;
  EXPECT_NE(system.find("我喜欢周末去露营", recall), std::string::npos) << system;
  ASSERT_EQ(app.finish(), 0);
}

// The chat view sends a message with no task hints: the memory that matches
// the message itself is what the turn's prompt recalls.
TEST(MemoryE2e, APlainChatTurnRecallsTheMemoryItsMessageAsksAbout) {
  testing::TempEnv env;
  FakeProvider provider;
  write_store(env, provider, "session-plain", std::nullopt);
  App app;
  int id = 1;
  const std::string memory = "The brand's posting day is Tuesday; never post on Sunday.";
  app.value(id++, "memory:add", Json{{"content", memory}});
  app.value(id++, "memory:add", Json{{"content", "早上只喝黑咖啡"}});
  ASSERT_FALSE(app.value(id++, "memory:search", Json{{"query", "posting day"}}).empty());

  provider.script({testing::openai_text_reply("Tuesday.")});
  app.call(id, "chat:send-message",
           Json{{"sessionId", "session-plain"}, {"message", "What is the brand's posting day?"}}, "ipc_send");
  app.reply(id++);
  std::string system;
  for (int attempt = 0; attempt < 300 && system.empty(); ++attempt) {
    for (const auto& request : provider.requests()) {
      const Json body = request.json();
      if (body.dump().find("What is the brand's posting day?") != std::string::npos)
        system = body["messages"][0].value("content", "");
    }
    if (system.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const size_t recall = system.find("Long-term memory recall:");
  ASSERT_NE(recall, std::string::npos) << system;
  EXPECT_NE(system.find(memory, recall), std::string::npos) << system;
  EXPECT_EQ(system.find("早上只喝黑咖啡", recall), std::string::npos) << system;
  ASSERT_EQ(app.finish(), 0);
}

}  // namespace
}  // namespace zarvo
