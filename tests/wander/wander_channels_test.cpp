// The wander channels through the dispatcher with three planted notes and
// the scripted provider: a random draw, a brainstorm whose progress and
// history follow, a prose answer that fails the checks, a cancelled run that
// records nothing, the history listed and deleted, and the guided draw.
#include <gtest/gtest.h>

#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "chat/chat_channel.h"
#include "commands/dispatch.h"
#include "records/chat_records.h"
#include "records/knowledge_records.h"
#include "records/wander_record.h"
#include "support/fake_provider.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

constexpr const char* kGoodAnswer =
    R"({"content_direction":"写给新手卖家的定价小实验","thinking_process":["母版选择：笔记一","细节灵感：评论","收敛判断：小实验"],)"
    R"("topic":{"title":"三块钱的差价","connections":[1,2]},)"
    R"("direction_frame":{"target_reader":"新手卖家","core_tension":"怕贵又怕亏","angle":"小实验","material_entry":"一条评论"}})";

class WanderChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json{{"api_endpoint", fp_.base_url()},
                                                     {"model_name", "m-chat"},
                                                     {"api_key", "sk-test"}});
    plant_notes(3);
  }

  void plant_notes(int n) {
    ASSERT_TRUE(edit_store(*state_, [&](AppStore& store) {
      auto& notes = store_list<KnowledgeNoteRecord>(store);
      notes.clear();
      const char* titles[] = {"定价心得", "评论区的吐槽", "开店第一周"};
      for (int i = 0; i < n; ++i) {
        KnowledgeNoteRecord note;
        note.id = "note-" + std::to_string(i + 1);
        note.title = titles[i % 3];
        note.content = std::string("关于小店定价和写作的笔记 ") + std::to_string(i);
        notes.push_back(note);
      }
      return true;
    }));
  }

  Result<Json> call(std::string_view channel, const Json& payload = Json::object()) {
    return dispatch_ipc_channel(*state_, channel, payload);
  }

  size_t history_size() {
    return with_store(*state_, [](const AppStore& s) { return store_list<WanderHistoryRecord>(s).size(); }).value();
  }
  size_t messages_of(const std::string& session) {
    return with_store(*state_,
                      [&](const AppStore& s) {
                        size_t n = 0;
                        for (const auto& m : store_list<ChatMessageRecord>(s)) n += m.session_id == session;
                        return n;
                      })
        .value();
  }

  testing::TempEnv env_;
  FakeProvider fp_;
  std::unique_ptr<AppState> state_;
};

TEST_F(WanderChannels, RandomDrawBrainstormHistoryAndChecks) {
  auto drawn = call("wander:get-random");
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  ASSERT_EQ(drawn->size(), 3u);
  for (const auto& card : *drawn) EXPECT_EQ(card["wanderIndexStatus"], "not_indexed") << card.dump();

  testing::ScopedRecordingSink sink;
  fp_.script({FakeReply::json(testing::openai_json_answer(kGoodAnswer))});
  auto run = call("wander:brainstorm", Json{{"items", *drawn}, {"options", {{"requestId", "r/1"}}}});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE((*run)["historyId"].get<std::string>().starts_with("wander-")) << run->dump();
  auto events = sink->named("wander:progress");
  ASSERT_EQ(events.size(), 5u);
  std::vector<std::string> phases;
  for (const auto& e : events)
    phases.push_back(e.payload()["phase"].get<std::string>() + ":" + e.payload()["status"].get<std::string>());
  EXPECT_EQ(phases, (std::vector<std::string>{"collect:completed", "context:running", "context:completed",
                                              "generate:running", "complete:completed"}));
  EXPECT_EQ(events[0].payload()["sessionId"], "session_wander_r-1");
  EXPECT_EQ(events[0].payload().size(), 8u);
  EXPECT_EQ(history_size(), 1u);
  EXPECT_EQ(messages_of("session_wander_r-1"), 2u);
  EXPECT_TRUE(sink->named("chat:message").empty());

  sink->clear();
  fp_.script({FakeReply::json(testing::openai_json_answer("这是一段没有 JSON 的回答。"))});
  auto prose = call("wander:brainstorm", Json{{"items", *drawn}, {"options", {{"requestId", "r2"}}}});
  ASSERT_TRUE(prose.ok()) << prose.error();
  EXPECT_TRUE((*prose)["historyId"].is_null());
  EXPECT_FALSE((*prose)["validationIssues"].empty());
  EXPECT_TRUE((*prose)["error"].get<std::string>().starts_with("漫步结果需要继续收紧："));
  EXPECT_EQ(sink->named("wander:progress").back().payload()["title"], "校验候选");
  EXPECT_EQ(history_size(), 1u);
  Json failure = with_store(*state_, [](const AppStore& s) {
                   for (const auto& session : store_list<ChatSessionRecord>(s))
                     if (session.id == "session_wander_r2") return session.metadata.value_or(Json());
                   return Json();
                 }).value();
  EXPECT_EQ(failure["wanderLastValidationFailure"]["error"], (*prose)["error"]);

  // An older wander session's reply is kept once; deleting it leaves the history empty.
  ASSERT_TRUE(testing::add_chat_session(*state_, "old-session", Json{{"contextType", "wander"}}));
  auto listed = call("wander:list-history");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE((*listed)[0]["createdAt"].is_number_integer());
  EXPECT_EQ(call("wander:delete-history", (*listed)[0]["id"])->value("success", false), true);
  EXPECT_EQ(call("wander:list-history")->size(), 0u);
}

// A run's session records as in force only the wander skills the catalog
// holds: none in a bare catalog, the one that is there otherwise.
TEST_F(WanderChannels, TheSessionRecordsOnlySkillsOfTheCatalog) {
  auto session_metadata = [&](const std::string& id) {
    return with_store(*state_,
                      [&](const AppStore& s) {
                        for (const auto& session : store_list<ChatSessionRecord>(s))
                          if (session.id == id) return session.metadata.value_or(Json());
                        return Json();
                      })
        .value();
  };
  auto recorded_skills = [](const Json& metadata) {
    std::vector<std::string> names;
    for (const char* key : {"activeSkills", "requiredSkill"})
      if (metadata.contains(key))
        for (const Json& name : metadata[key]) names.push_back(std::string(key) + ":" + name.get<std::string>());
    if (metadata.contains("sessionSkillState"))
      for (const Json& entry : metadata["sessionSkillState"]["requested"])
        names.push_back("requested:" + (entry.is_string() ? entry.get<std::string>() : entry.value("skillName", "")));
    return names;
  };
  fp_.script({FakeReply::json(testing::openai_json_answer(kGoodAnswer))});
  ASSERT_TRUE(call("wander:brainstorm", Json{{"options", {{"requestId", "bare"}}}}).ok());
  Json bare = session_metadata("session_wander_bare");
  EXPECT_EQ(bare["contextType"], "wander");
  EXPECT_EQ(recorded_skills(bare), std::vector<std::string>{}) << bare.dump();

  ASSERT_TRUE(edit_store(*state_, [](AppStore& store) {
    SkillRecord skill;
    skill.name = "xhs-title";
    skill.description = "小红书标题";
    skill.location = "/skills/xhs-title/SKILL.md";
    store.skills.push_back(skill);
    return true;
  }));
  ASSERT_TRUE(call("wander:brainstorm", Json{{"options", {{"requestId", "one"}}}}).ok());
  Json one = session_metadata("session_wander_one");
  EXPECT_EQ(recorded_skills(one),
            (std::vector<std::string>{"activeSkills:xhs-title", "requiredSkill:xhs-title", "requested:xhs-title"}))
      << one.dump();
}

TEST_F(WanderChannels, ACancelledRunRecordsNothing) {
  testing::ScopedRecordingSink sink;
  FakeReply stalled = FakeReply::sse({testing::openai_delta_event({{"content", "{"}})});
  stalled.stall = true;
  fp_.script({stalled});
  Result<Json> run = Error{"not run"};
  std::thread runner([&] { run = call("wander:brainstorm", Json{{"options", {{"requestId", "r3"}}}}); });
  for (int i = 0; i < 400 && fp_.request_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  Status cancelled = cancel_chat(*state_, Json{{"sessionId", "session_wander_r3"}});
  EXPECT_TRUE(cancelled.ok()) << cancelled.error();
  fp_.cut_bodies();
  runner.join();
  fp_.cut_bodies();
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), "chat generation cancelled");
  EXPECT_EQ(history_size(), 0u);
  EXPECT_EQ(messages_of("session_wander_r3"), 0u);
  EXPECT_EQ(sink->named("wander:progress").size(), 4u);
}

TEST_F(WanderChannels, TooFewItemsAndGuidedDraw) {
  testing::ScopedRecordingSink sink;
  auto two = call("wander:brainstorm", Json{{"items", {{{"id", "a"}}, {{"id", "b"}}}}});
  ASSERT_TRUE(two.ok());
  EXPECT_EQ((*two)["error"], "可用于漫步的素材不足 3 条，请先采集更多内容。");
  EXPECT_TRUE(sink->named("wander:progress").empty());

  auto one = call("wander:get-guided-items", Json{{"targetCount", 0}, {"topic", "定价"}});
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ((*one)["items"].size(), 1u);
  EXPECT_EQ((*one)["candidateCount"], 3);
  EXPECT_EQ((*one)["query"], "定价");
  auto anchored = call("wander:get-guided-items",
                       Json{{"targetCount", 10}, {"anchorItem", {{"id", "note-1"}, {"title", "定价心得"}}}});
  ASSERT_TRUE(anchored.ok()) << anchored.error();
  EXPECT_EQ((*anchored)["items"][0]["id"], "note-1");
  EXPECT_EQ((*anchored)["items"].size(), 3u);  // the anchor and the two others
  EXPECT_EQ((*anchored)["candidateCount"], 2);
  EXPECT_TRUE((*anchored)["warning"].get<std::string>().starts_with("只找到 3 条"));

  plant_notes(2);
  EXPECT_EQ(*call("wander:get-random"), Json::array());
}

}  // namespace
}  // namespace zarvo
