// The follow-ups of the OpenAI-protocol turn: the requirement prompt and the
// missing-actions prompt sent at most twice in a row, the wander rule before
// any tool round, and the requirement texts and progress by call.
#include <gtest/gtest.h>

#include <filesystem>

#include "agent/openai_turn.h"
#include "agent/turn_requirements.h"
#include "app_state/workspace.h"
#include "llm_transport/chat_runtime_entries.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

Json json_tool_call(const std::string& id, const std::string& path) {
  Json call{{"id", id},
            {"type", "function"},
            {"function", {{"name", "Read"}, {"arguments", Json{{"path", path}}.dump()}}}};
  return Json{{"choices", Json::array({Json{{"message", {{"content", ""}, {"tool_calls", Json::array({call})}}}}})}};
}

// One turn of session "s1" against the provider, offering the Read tool.
Result<std::string> run_turn(AppState& state, const FakeProvider& provider, const std::string& message,
                             const std::string& mode) {
  ResolvedModelSettings settings;
  settings.protocol = "openai";
  settings.base_url = provider.base_url();
  settings.model = "gpt-4o";
  OpenAiTurnHooks hooks;
  hooks.tools = [](AppState&, const std::string&, const std::optional<std::string>&) {
    return Json::array({Json{{"type", "function"}, {"function", {{"name", "Read"}}}}});
  };
  hooks.transport.sleep = [](std::chrono::milliseconds) {};
  return run_openai_turn_with(TurnLoopRequest{&state, "s1", settings, message, std::nullopt, mode}, hooks);
}

class OpenAiFollowupsTest : public ::testing::Test {
 protected:
  void start(const Json& metadata) {
    state = testing::make_test_app_state(env, Json::object());
    state->chat_runtime_state = make_chat_runtime_state();
    ASSERT_TRUE(testing::add_chat_session(*state, "s1", metadata));
  }
  Result<std::string> run(const std::string& mode) { return run_turn(*state, provider, "写", mode); }
  std::vector<Json> bodies() const {
    std::vector<Json> out;
    for (const auto& request : provider.requests()) out.push_back(request.json());
    return out;
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  FakeProvider provider;
};

TEST_F(OpenAiFollowupsTest, MissingActionsArePromptedTwiceThenTheTurnFails) {
  start(Json{{"taskHints", {{"requireSourceRead", true}, {"requireProfileRead", true}}}});
  provider.script({testing::openai_text_reply("先说计划")});
  auto reply = run("team");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(),
            "interactive runtime ended before completing required execution steps: 读取素材真实文件、读取 AI 用户档案");
  std::vector<Json> sent = bodies();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["tool_choice"], "required");
  EXPECT_EQ(
      sent[0]["messages"].back()["content"],
      "当前任务是执行型创作任务，不要先输出计划、承诺或阶段说明。 先直接发起真实工具调用，完成必要读取/保存后再给最终回复。 "
      "必须先读取素材目录中的真实文件内容。 必须先读取 AI 用户档案。");
  const std::string prompt =
      "当前任务还没有完成这些必需动作：读取素材真实文件、读取 AI 用户档案。不要继续口头描述“我会去做”或“接下来要做什么”。"
      "现在直接发起真实工具调用补齐这些动作，完成后再输出最终结果。";
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(sent[i]["tool_choice"], "auto");
    EXPECT_EQ(sent[i]["messages"].back()["content"], prompt);
  }
}

TEST_F(OpenAiFollowupsTest, WanderAnswerBeforeAnyToolRoundIsSentBack) {
  start(Json::object());
  std::filesystem::create_directories(workspace_root(*state).value());
  testing::write_file(workspace_root(*state).value() / "m.md", "素材");
  provider.script({FakeReply::json(testing::openai_json_answer("{\"title\":\"泛泛\"}")),
                   FakeReply::json(json_tool_call("w1", "workspace://m.md")),
                   FakeReply::json(testing::openai_json_answer("{\"title\":\"具体\"}"))});
  auto reply = run("wander");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value(), "{\"title\":\"具体\"}");
  std::vector<Json> sent = bodies();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["tool_choice"], "required");
  EXPECT_EQ(sent[0]["stream"], false);
  EXPECT_EQ(sent[0]["max_tokens"], 900);
  EXPECT_EQ(sent[1]["messages"].back()["content"],
            "你上一轮没有完成任何有效文件读取。现在必须先调用 resource 读取给定素材路径中的真实文件，再输出最终 JSON。"
            "禁止继续给出泛化标题或空泛方向。");
  EXPECT_EQ(sent[1]["tool_choice"], "auto");
  EXPECT_EQ(sent[2]["messages"].back()["role"], "tool");
}

// An answer in the contract's form stands on the pre-read materials; any
// other answer before a file read is corrected once, with the model's own
// answer before the correction, and the answer after it is taken.
TEST(OpenAiWanderAnswer, AnswerWithoutFileReadIsCorrectedOnceAtMost) {
  const std::string single =
      R"({"content_direction":"写通勤早餐","thinking_process":["母版"],"topic":{"title":"早餐","connections":[1]}})";
  const std::string multi =
      R"({"thinking_process":["母版"],"options":[{"content_direction":"a","topic":{"title":"t"}}]})";
  const std::string fenced = "```json\n" + single + "\n```";
  struct Case {
    const char* label;
    std::vector<std::string> answers;
    size_t requests;
  } cases[] = {
      {"single choice at once", {single}, 1},
      {"multi choice at once", {multi}, 1},
      {"fenced single choice at once", {fenced}, 1},
      {"prose, corrected, prose again", {"泛泛的方向", "还是泛泛的方向", single}, 2},
      {"object without the fields, corrected", {"{\"title\":\"泛泛\"}", single}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempEnv env;
    std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
    state->chat_runtime_state = make_chat_runtime_state();
    ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json::object()));
    FakeProvider model;
    std::vector<FakeReply> replies;
    for (const std::string& answer : c.answers) replies.push_back(FakeReply::json(testing::openai_json_answer(answer)));
    model.script(std::move(replies));
    auto reply = run_turn(*state, model, "漫步", "wander");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value(), c.answers[c.requests - 1]);
    ASSERT_EQ(model.request_count(), c.requests);
    if (c.requests < 2) continue;
    const Json messages = model.requests()[1].json()["messages"];
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], (Json{{"role", "assistant"}, {"content", c.answers[0]}}));
    EXPECT_EQ(messages.back()["content"],
              "你上一轮没有完成任何有效文件读取。现在必须先调用 resource 读取给定素材路径中的真实文件，再输出最终 JSON。"
              "禁止继续给出泛化标题或空泛方向。");
    size_t corrections = 0;
    for (const Json& message : messages)
      if (message["content"].is_string() &&
          message["content"].get<std::string>().starts_with("你上一轮没有完成任何有效文件读取"))
        ++corrections;
    EXPECT_EQ(corrections, 1u);
  }
}

TEST(TurnRequirements, SaveTargetAndProgressByCall) {
  SessionTaskRequirements save;
  save.require_save = true;
  EXPECT_NE(requirement_prompt(save).find("保存到 目标稿件，再汇报结果。"), std::string::npos);
  save.save_artifact = "folder";
  EXPECT_NE(requirement_prompt(save).find("保存到 文件夹稿件，再汇报结果。"), std::string::npos);
  save.save_artifact = "md";
  EXPECT_NE(requirement_prompt(save).find("保存到 md，再汇报结果。"), std::string::npos);

  SessionTaskRequirements all{std::nullopt, true, true, true, true};
  const Json saved{{"ok", true}, {"data", {{"savedBytes", 12}, {"filePath", "a\\b.md"}, {"content", "正文"}}}};
  struct Case {
    const char* label;
    std::string tool;
    Json arguments;
    Json result;
    RequiredStepProgress expected;
  } cases[] = {
      {"Write to the current manuscript",
       "Write",
       Json{{"path", " Manuscripts://Current "}},
       saved,
       {false, false, true, false}},
      {"Write without saved bytes",
       "Write",
       Json{{"path", "manuscripts://current"}},
       Json{{"ok", true}},
       {false, false, false, false}},
      {"workspace read of the profile",
       "resource",
       Json{{"action", "workspace.read"}, {"path", "Torvane\\Profile\\x"}},
       Json{{"ok", true}},
       {true, true, false, false}},
      {"knowledge read is a source read only",
       "resource",
       Json{{"action", "knowledge.read"}, {"path", "torvane/profile"}},
       Json{{"ok", true}},
       {true, false, false, false}},
      {"translated read action",
       "resource",
       Json{{"__compat", {{"translatedAction", "READ"}}}},
       Json::object(),
       {true, false, false, false}},
      {"profile bundle by command",
       "workflow",
       Json{{"command", " Torvane profile-bundle --x"}},
       Json::object(),
       {false, true, false, false}},
      {"voice speech needs ok",
       "workflow",
       Json{{"action", "voice.speech"}},
       Json{{"ok", false}},
       {false, false, false, false}},
      {"voice speech by result action",
       "workflow",
       Json::object(),
       Json{{"ok", true}, {"action", " voice.speech "}},
       {false, false, false, true}},
  };
  for (const Case& c : cases) {
    RequirementProgress progress;
    update_requirement_progress(progress, all, c.tool, c.arguments, c.result);
    EXPECT_EQ(progress.steps.source_read, c.expected.source_read) << c.label;
    EXPECT_EQ(progress.steps.profile_read, c.expected.profile_read) << c.label;
    EXPECT_EQ(progress.steps.manuscript_saved, c.expected.manuscript_saved) << c.label;
    EXPECT_EQ(progress.steps.speech_generated, c.expected.speech_generated) << c.label;
    if (c.expected.manuscript_saved) {
      EXPECT_EQ(progress.saved_path, "a/b.md");
      EXPECT_EQ(progress.saved_body, "正文");
    }
  }
  // A flag whose requirement is not set is never looked at.
  RequirementProgress untouched;
  update_requirement_progress(untouched, SessionTaskRequirements{}, "Write", Json{{"path", "manuscripts://current"}},
                              saved);
  EXPECT_FALSE(untouched.steps.manuscript_saved);
}

TEST(TurnRequirements, RunSummaryAndEarlierSave) {
  EXPECT_TRUE(reads_as_run_summary("运行总结 稿件链接 MANUSCRIPTS://current"));
  EXPECT_TRUE(reads_as_run_summary("运行总结，稿件链接，稿件已保存"));
  EXPECT_FALSE(reads_as_run_summary("运行总结 稿件链接"));
  EXPECT_FALSE(reads_as_run_summary("稿件链接 稿件已保存"));
  const std::string content = Json{{"ok", true}, {"action", "manuscripts.writeCurrent"}, {"savedBytes", 3}}.dump();
  EXPECT_TRUE(message_saved_manuscript(Json{{"role", "tool"}, {"tool_name", "workflow"}, {"content", content}}));
  EXPECT_FALSE(message_saved_manuscript(Json{{"role", "tool"}, {"tool_name", "resource"}, {"content", content}}));
  EXPECT_FALSE(
      message_saved_manuscript(Json{{"role", "tool"},
                                    {"tool_name", "workflow"},
                                    {"content", Json{{"ok", true}, {"action", "manuscripts.writeCurrent"}}.dump()}}));
  EXPECT_TRUE(workflow_error_wants_save("workflow", "{\"error\":{\"code\":\"MISSING_OPERATE_FIELDS\"}}"));
  EXPECT_FALSE(workflow_error_wants_save("resource", "{\"error\":{\"code\":\"MISSING_OPERATE_FIELDS\"}}"));
  EXPECT_FALSE(workflow_error_wants_save("workflow", "plain failure"));
}

}  // namespace
}  // namespace zarvo
