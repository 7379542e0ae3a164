// Reading a task intent: wrapper, alias keys, kind defaults and the three
// refusals, from the loose payloads that the front end and the agent send.
#include "commands/torvane_task_control/task_intent.h"

#include <gtest/gtest.h>

#include <string>

#include "app_state/store_save.h"

namespace zarvo {
namespace {

struct Expected {
  std::string kind, name, owner_scope, action_type;
  std::optional<std::string> prompt, goal, cron, intent;
};

TEST(TaskIntent, ReadsLoosePayloads) {
  struct Case {
    const char* payload;
    Expected expected;
  } cases[] = {
      {R"({"message":"写日报"})", {"scheduled", "定时任务", "manual:torvane", "torvane_prompt", "写日报", {}, {}, ""}},
      {R"({"description":"d"})", {"scheduled", "定时任务", "manual:torvane", "torvane_prompt", "d", "d", {}, ""}},
      {R"({"schedule":"0 9 * * *","cron":"own","prompt":"p"})",
       {"scheduled", "定时任务", "manual:torvane", "torvane_prompt", "p", {}, "own", ""}},
      {R"({"schedule":"0 9 * * *","prompt":"p"})",
       {"scheduled", "定时任务", "manual:torvane", "torvane_prompt", "p", {}, "0 9 * * *", ""}},
      // Only the inner object counts once `intent` is one.
      {R"({"intent":{"prompt":"p"},"name":"outer"})",
       {"scheduled", "定时任务", "manual:torvane", "torvane_prompt", "p", {}, {}, ""}},
      // A text `intent` stays in the record, read whole.
      {R"({"intent":"daily-report","prompt":"p"})",
       {"scheduled", "定时任务", "manual:torvane", "torvane_prompt", "p", {}, {}, "daily-report"}},
      {R"({"type":"publish","prompt":"p"})", {"scheduled", "定时任务", "manual:torvane", "publish", "p", {}, {}, ""}},
      {R"({"name":"   ","prompt":"p","ownerScope":" "})",
       {"scheduled", "定时任务", "manual:torvane", "torvane_prompt", "p", {}, {}, ""}},
      {R"({"name":" 周报 ","prompt":"p","ownerScope":"agent:x"})",
       {"scheduled", " 周报 ", "agent:x", "torvane_prompt", "p", {}, {}, ""}},
      {R"({"objective":"o","stepPrompt":"s"})",
       {"long_cycle", "长周期任务", "manual:torvane", "long_cycle", {}, {}, {}, ""}},
      // A kind other than exactly "long_cycle" keeps its text and is checked as scheduled.
      {R"({"kind":"weekly-ish","goal":"g"})",
       {"weekly-ish", "定时任务", "manual:torvane", "torvane_prompt", {}, "g", {}, ""}},
      // Positional form.
      {R"(["", "i", "n", null, "g"])", {"scheduled", "n", "manual:torvane", "torvane_prompt", {}, "g", {}, "i"}},
  };
  for (const auto& c : cases) {
    auto read = parse_task_intent(Json::parse(c.payload));
    ASSERT_TRUE(read.ok()) << c.payload << " -> " << read.error();
    const Expected& e = c.expected;
    EXPECT_EQ(read->kind, e.kind) << c.payload;
    EXPECT_EQ(read->name, e.name) << c.payload;
    EXPECT_EQ(read->owner_scope, e.owner_scope) << c.payload;
    EXPECT_EQ(read->action_type, e.action_type) << c.payload;
    EXPECT_EQ(read->prompt, e.prompt) << c.payload;
    EXPECT_EQ(read->goal, e.goal) << c.payload;
    EXPECT_EQ(read->cron, e.cron) << c.payload;
    EXPECT_EQ(read->intent, *e.intent) << c.payload;
  }
}

TEST(TaskIntent, RefusesWhatCannotRun) {
  struct Case {
    const char* payload;
    const char* error;
  } cases[] = {
      {"{}", "scheduled 任务至少需要 prompt 或 goal"},
      {R"({"prompt":"  ","goal":"\u3000"})", "scheduled 任务至少需要 prompt 或 goal"},
      // A present null prompt keeps `message` out.
      {R"({"prompt":null,"message":"m"})", "scheduled 任务至少需要 prompt 或 goal"},
      // A present objective, blank or not, makes the kind long-cycle.
      {R"({"objective":"","prompt":"p"})", "long_cycle 需要 objective"},
      {R"({"objective":"o"})", "long_cycle 需要 stepPrompt"},
      {R"({"kind":"long_cycle","objective":"o","step_prompt":"s"})", "long_cycle 需要 stepPrompt"},
      {R"({"kind":"Long_Cycle","objective":"o","stepPrompt":"s"})", "scheduled 任务至少需要 prompt 或 goal"},
      {"null", "invalid task intent: invalid type: null, expected struct TaskIntentSchema"},
      {R"({"prompt":"p","intervalMinutes":"5"})", "invalid task intent: invalid type: string \"5\", expected i64"},
      {R"([1])", "invalid task intent: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    auto read = parse_task_intent(Json::parse(c.payload));
    ASSERT_FALSE(read.ok()) << c.payload;
    EXPECT_EQ(read.error(), c.error) << c.payload;
  }
  Json too_long = Json::array();
  for (int i = 0; i < 24; ++i) too_long.push_back(nullptr);
  for (int plain_text : {0, 1, 2, 5, 6}) too_long[plain_text] = "";
  auto long_read = parse_task_intent(too_long);
  ASSERT_FALSE(long_read.ok());
  EXPECT_EQ(long_read.error(), "invalid task intent: invalid length 24, expected fewer elements in array");
}

TEST(TaskIntent, RefusesMetadataTheStoreCannotHold) {
  Json deep = "leaf";
  for (size_t i = 0; i < kMaxStoredJsonNesting + 1; ++i) deep = Json::array({deep});
  Json fits = "leaf";
  for (size_t i = 0; i < kMaxStoredJsonNesting; ++i) fits = Json::array({fits});
  Json large = {{"text", std::string(kMaxTaskMetadataBytes, 'x')}};
  EXPECT_EQ(parse_task_intent(Json{{"prompt", "p"}, {"metadata", deep}}).error(), "任务数据过深或过大");
  EXPECT_EQ(parse_task_intent(Json{{"intent", {{"prompt", "p"}, {"metadata", large}}}}).error(), "任务数据过深或过大");
  auto ok = parse_task_intent(Json{{"prompt", "p"}, {"metadata", fits}});
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->metadata, fits);
}

}  // namespace
}  // namespace zarvo
