// Calls sent the moment `zarvo --headless` starts on a signed-in home (a
// chat turn, a wander run): they find the model the store holds on the
// official route, however early they come; also on a home an older version
// left signed in without an official source, while the service names no
// default model and takes its time over every answer, with or without the
// model configuration file that a start writes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "ai_model_manager/model_config_file.h"
#include "official_e2e_fixture.h"
#include "support/fake_provider.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST_F(OfficialE2e, ATurnSentRightAfterTheStartFindsTheSignedInModel) {
  {
    testing::OfficialProgram app(ZARVO_PROGRAM);
    sign_in(app);
    EXPECT_EQ(app.finish(), 0);
  }
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    testing::OfficialProgram app(ZARVO_PROGRAM);
    const std::string session = "first-turn-" + std::to_string(start);
    Json line = send_chat(app, session);
    EXPECT_EQ(line["payload"].value("eventType", ""), "runtime:text-delta") << line.dump();
    EXPECT_EQ(app.finish(), 0);
  }
  EXPECT_FALSE(service_.requests_to("/chat/completions").empty());
}

TEST_F(OfficialE2e, AWanderRunSentRightAfterTheStartFindsTheSignedInModel) {
  {
    testing::OfficialProgram app(ZARVO_PROGRAM);
    sign_in(app);
    EXPECT_EQ(app.finish(), 0);
  }
  service_.script_chat({testing::FakeReply::json(testing::openai_json_answer(
      R"({"content_direction":"写给新手卖家的定价小实验","thinking_process":["母版","细节"],)"
      R"("topic":{"title":"三块钱的差价","connections":[1]},)"
      R"("direction_frame":{"target_reader":"新手卖家","core_tension":"怕贵又怕亏","angle":"小实验","material_entry":"评论"}})"))});
  testing::OfficialProgram app(ZARVO_PROGRAM);
  // The materials come first (they need no model), the run right after them.
  for (const char* title : {"定价心得", "评论区的吐槽", "开店第一周"})
    app.invoke("knowledge:ingest-entry",
               {{"kind", "text-note"}, {"content", {{"title", title}, {"text", std::string(title) + "的笔记"}}}});
  const int run = app.send("wander:brainstorm", {{"options", {{"requestId", "at-start"}}}});
  Json reply =
      app.wait_for([&](const Json& line) { return line.value("id", Json()) == run; }, std::chrono::seconds(60));
  EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
  EXPECT_EQ(reply.dump().find("当前未配置可用模型"), std::string::npos) << reply.dump();
  EXPECT_FALSE(service_.requests_to("/chat/completions").empty()) << reply.dump();
  EXPECT_EQ(app.finish(), 0);
}

// The store an older version left signed in, with no official source yet;
// the service names no default model and answers each request 300 ms late.
class SlowServiceFirstTurn : public OfficialE2e {
 protected:
  void SetUp() override {
    OfficialE2e::SetUp();
    const Json issued = testing::sign_in_directly(service_, kPhone);
    const std::string key = testing::issue_key_directly(service_, issued.value("access_token", ""));
    ASSERT_FALSE(key.empty());
    write_older_store(older_session(issued, key), [&](Json& settings) { settings["api_key"] = key; });
    service_.answer_no_default_models(true);
    service_.delay_answers(std::chrono::milliseconds(300));
  }

  void expect_a_chat_turn_at_once_reaches_the_model() {
    testing::OfficialProgram app(ZARVO_PROGRAM);
    Json created = testing::reply_value(app.invoke("chat:create-session", "开门第一句"));
    const std::string session = created.value("id", "");
    ASSERT_FALSE(session.empty()) << created.dump();
    Json line = send_chat(app, session);
    EXPECT_EQ(line["payload"].value("eventType", ""), "runtime:text-delta") << line.dump();
    EXPECT_FALSE(service_.requests_to("/chat/completions").empty());
    EXPECT_EQ(app.finish(), 0);
  }

  void expect_a_wander_run_at_once_reaches_the_model() {
    service_.script_chat({testing::FakeReply::json(testing::openai_json_answer(
        R"({"content_direction":"慢服务下的第一次漫游","thinking_process":["起点"],)"
        R"("topic":{"title":"第一步","connections":[1]},)"
        R"("direction_frame":{"target_reader":"新用户","core_tension":"等待","angle":"开门","material_entry":"笔记"}})"))});
    testing::OfficialProgram app(ZARVO_PROGRAM);
    for (const char* title : {"开门", "等待", "第一步"})
      app.invoke("knowledge:ingest-entry",
                 {{"kind", "text-note"}, {"content", {{"title", title}, {"text", std::string(title) + "的笔记"}}}});
    const int run = app.send("wander:brainstorm", {{"options", {{"requestId", "slow-start"}}}});
    Json reply =
        app.wait_for([&](const Json& line) { return line.value("id", Json()) == run; }, std::chrono::seconds(60));
    EXPECT_EQ(reply.dump().find("当前未配置可用模型"), std::string::npos) << reply.dump();
    EXPECT_FALSE(service_.requests_to("/chat/completions").empty()) << reply.dump();
    EXPECT_EQ(app.finish(), 0);
  }
};

TEST_F(SlowServiceFirstTurn, AChatTurnSentAtOnceReachesTheModel) { expect_a_chat_turn_at_once_reaches_the_model(); }

TEST_F(SlowServiceFirstTurn, AWanderRunSentAtOnceReachesTheModel) { expect_a_wander_run_at_once_reaches_the_model(); }

// The same home with its model configuration file already written (a
// sign-in whose model list was empty, a start of an older store): the start
// seeds nothing, and only the start's refresh of the account data builds
// the official source.
class ConfiguredHomeFirstTurn : public SlowServiceFirstTurn {
 protected:
  void SetUp() override {
    SlowServiceFirstTurn::SetUp();
    const fs::path store = env_.app_data() / "zarvo-state.json";
    const Json written = Json::parse(testing::read_file(store));
    ASSERT_TRUE(save_model_config_file(store, written["settings"]).ok());
    // Its chat route names no model yet.
    const Json config = Json::parse(testing::read_file(model_config_path(store)));
    ASSERT_EQ(config["routes"]["chat"].value("model", "-"), "") << config.dump();
  }
};

TEST_F(ConfiguredHomeFirstTurn, AChatTurnSentAtOnceWaitsForTheStartsRefresh) {
  expect_a_chat_turn_at_once_reaches_the_model();
}

TEST_F(ConfiguredHomeFirstTurn, AWanderRunSentAtOnceWaitsForTheStartsRefresh) {
  expect_a_wander_run_at_once_reaches_the_model();
}

}  // namespace
}  // namespace zarvo
