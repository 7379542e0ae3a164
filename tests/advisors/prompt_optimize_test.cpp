// Advisor prompt optimisation through the dispatcher against the scripted
// model: the request each channel sends (system instruction, user message,
// plain text asked for), the model's text answered unchanged, the retry with
// the user message alone after a failed first request, and the failures.
#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

constexpr const char* kOptimizeSystem =
    "你是一个专业的 Prompt 工程师。请根据用户的简单描述，编写一个高质量、详细的 AI 角色系统提示词 (System Prompt)。\n"
    "要求：\n"
    "1. 包含角色的人设、背景、专业技能、语言风格。\n"
    "2. 明确回复的约束条件（如字数限制、格式要求）。\n"
    "3. 必须补充这个角色的“回答前工作流”，至少说明何时先检索资料、何时可直接回答。\n"
    "4. 必须补充这个角色的“知识检索策略”，说明运行时会提供通用文件搜索/阅读类工具，知识不是自动注入的。\n"
    "5. 提示词应激发 AI 的最佳表现。\n"
    "6. 直接返回优化后的 Prompt 内容，不要包含解释或其他文字。";

class PromptOptimize : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json{{"api_endpoint", model_.base_url()},
                                                     {"model_name", "m-chat"},
                                                     {"api_key", "sk-test"}});
  }
  Result<Json> call(std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state_, channel, payload);
  }
  std::vector<Json> bodies() const {
    std::vector<Json> out;
    for (const auto& request : model_.requests()) out.push_back(request.json());
    return out;
  }

  testing::TempEnv env_;
  FakeProvider model_;
  std::unique_ptr<AppState> state_;
};

TEST_F(PromptOptimize, OneRequestWithTheInstructionAndTheModelsTextKept) {
  const std::string answer = "  你是一位美食博主。\n\n## 回答前工作流\n先检索。\n";
  model_.script({FakeReply::json(testing::openai_json_answer(answer))});
  auto done = call("advisors:optimize-prompt", Json{{"info", "  美食博主  "}});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, (Json{{"success", true}, {"prompt", answer}}));
  std::vector<Json> sent = bodies();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(model_.requests()[0].path, "/v1/chat/completions");
  EXPECT_EQ(model_.requests()[0].header("authorization"), "Bearer sk-test");
  EXPECT_EQ(sent[0]["model"], "m-chat");
  EXPECT_EQ(sent[0]["stream"], false);
  EXPECT_FALSE(sent[0].contains("response_format")) << sent[0].dump();
  EXPECT_EQ(sent[0]["messages"], (Json::array({{{"role", "system"}, {"content", kOptimizeSystem}},
                                               {{"role", "user"}, {"content", "美食博主"}}})));

  // No description still asks, with an empty user message.
  for (const Json& payload : {Json::object(), Json{{"info", 42}}, Json{{"info", " \n "}}}) {
    ASSERT_TRUE(call("advisors:optimize-prompt", payload).ok()) << payload.dump();
    EXPECT_EQ(bodies().back()["messages"][1], (Json{{"role", "user"}, {"content", ""}})) << payload.dump();
  }
}

TEST_F(PromptOptimize, DeepPromptRendersNamePersonalityAndCurrentPrompt) {
  model_.script({FakeReply::json(testing::openai_json_answer("深度设定"))});
  auto done = call("advisors:optimize-prompt-deep", Json{{"personality", " 爱讲故事 "}, {"currentPrompt", "旧设定"}});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, (Json{{"success", true}, {"prompt", "深度设定"}}));
  std::vector<Json> sent = bodies();
  ASSERT_EQ(sent.size(), 1u);
  const Json& messages = sent[0]["messages"];
  ASSERT_EQ(messages.size(), 2u);
  const std::string system = messages[0]["content"];
  EXPECT_TRUE(system.starts_with("你是一位专业的 AI 角色设计师和 Prompt 工程师。")) << system;
  EXPECT_TRUE(system.ends_with("6. 直接返回优化后的系统提示词，不要包含解释")) << system;
  EXPECT_EQ(messages[1]["content"],
            "## 角色基本信息\n- 名称: 智囊团成员\n- 一句话描述: 爱讲故事\n- 当前设定: 旧设定\n\n## 网络搜索结果\n\n\n"
            "## 知识库内容样本\n\n\n请基于以上信息，生成一个专业、全面的角色设定系统提示词：\n\n额外要求：\n"
            "- 必须写出这个角色“发言前/回答前”的思考与检索流程\n"
            "- 必须写出它如何使用通用文件工具在自己的知识库目录里检索资料\n"
            "- 不要假设知识库内容会自动进入上下文\n"
            "- 必须写出“简单寒暄可直接回答，复杂事实问题先检索”的区分规则");
}

TEST_F(PromptOptimize, AFailedFirstRequestIsRetriedWithTheUserMessageAlone) {
  struct Case {
    const char* channel;
    Json payload;
  } cases[] = {{"advisors:optimize-prompt", Json{{"info", "律师"}}},
               {"advisors:optimize-prompt-deep", Json{{"name", "老王"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    FakeProvider model;
    testing::TempEnv env;
    auto state = testing::make_test_app_state(env, Json{{"api_endpoint", model.base_url()},
                                                        {"model_name", "m-chat"},
                                                        {"api_key", "sk-test"}});
    model.script({FakeReply::error(500, "{\"error\":{\"message\":\"busy\"}}"),
                  FakeReply::json(testing::openai_json_answer("重试的回答"))});
    auto done = dispatch_ipc_channel(*state, c.channel, c.payload);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(*done, (Json{{"success", true}, {"prompt", "重试的回答"}}));
    ASSERT_EQ(model.request_count(), 2u);
    const Json first = model.requests()[0].json()["messages"];
    const Json retry = model.requests()[1].json()["messages"];
    EXPECT_EQ(first.size(), 2u);
    ASSERT_EQ(retry.size(), 1u);
    EXPECT_EQ(retry[0], first[1]);
  }
}

TEST_F(PromptOptimize, BothRequestsFailingOrNoModelFailTheChannel) {
  model_.script({FakeReply::error(500, "{\"error\":{\"message\":\"first\"}}"),
                 FakeReply::json(testing::openai_json_answer("  "))});
  auto failed = call("advisors:optimize-prompt", Json{{"info", "x"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "模型返回了空响应");
  EXPECT_EQ(model_.request_count(), 2u);

  testing::TempEnv bare_env;
  std::unique_ptr<AppState> bare = testing::make_test_app_state(bare_env, Json::object());
  for (const char* channel : {"advisors:optimize-prompt", "advisors:optimize-prompt-deep"}) {
    auto refused = dispatch_ipc_channel(*bare, channel, Json{{"info", "x"}});
    ASSERT_FALSE(refused.ok()) << channel;
    EXPECT_EQ(refused.error(), "当前未配置可用模型") << channel;
  }
  EXPECT_EQ(model_.request_count(), 2u);
}

}  // namespace
}  // namespace zarvo
