// The turn system prompt: the runtime prompt, then the language policy, the
// manuscript binding and the session's resources, in that order.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "agent/runtime_system_prompt.h"
#include "agent/turn_system_prompt.h"
#include "app_state/store_access.h"
#include "records/chat_records.h"
#include "session/session_turn_facts.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The prompt carries the time it was built; two builds differ only there.
std::string without_times(const std::string& text) { return std::regex_replace(text, std::regex("[0-9]{13}"), "T"); }

TEST(OutputLanguagePolicy, CodesAndForms) {
  struct Case {
    Json value;
    std::optional<std::string> want;  // "<name> (<code>)"
  } cases[] = {{" EN ", "English (en-US)"},
               {Json{{"code", "zh-Hans"}}, "Simplified Chinese (zh-CN)"},
               {"zh", "Simplified Chinese (zh-CN)"},
               {"ms-MY", "Malay (ms-MY)"},
               {"th", "Thai (th-TH)"},
               {"vi-vn", "Vietnamese (vi-VN)"},
               {"zh-tw", std::nullopt},
               {"en-gb", std::nullopt},
               {"zh_cn", std::nullopt},
               {"fr", std::nullopt},
               {" ", std::nullopt},
               {Json{{"code", 5}}, std::nullopt},
               {5, std::nullopt}};
  for (const Case& c : cases) {
    auto block = output_language_policy_block(Json{{"outputLanguage", c.value}});
    if (!c.want) {
      EXPECT_FALSE(block) << c.value.dump();
      continue;
    }
    ASSERT_TRUE(block) << c.value.dump();
    EXPECT_EQ(block->substr(0, block->find('\n', 26)),
              "## Output Language Policy\n- Default user-visible answer language: " + *c.want + ".");
    EXPECT_NE(block->back(), '\n');
  }
  EXPECT_FALSE(output_language_policy_block(Json::array()));
}

TEST(TurnSystemPrompt, BlocksFollowTheRuntimePromptInOrder) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(testing::add_chat_session(*state, "s-1",
                                        Json{{"outputLanguage", "en"},
                                             {"associatedPackageFilePath", " pkg/a "},
                                             {"contextId", "ctx"},
                                             {"currentAuthoringEntryPath", "pkg/a/main.md"},
                                             {"associatedPackageTitle", "A"}}));
  std::string base = without_times(runtime_system_prompt_text(*state, "manuscript-editor", std::string("s-1")));
  std::string text = without_times(build_turn_system_prompt(*state, std::string("s-1"), "manuscript-editor"));
  ASSERT_EQ(text.rfind(base, 0), 0u);
  std::string rest = text.substr(base.size());
  EXPECT_EQ(rest.rfind("\n\n## Output Language Policy\n- Default user-visible answer language: English (en-US).", 0),
            0u);
  size_t binding = rest.find(
      "schemas.\n\n## 当前稿件编辑绑定\nruntime_mode: manuscript-editor\ntitle: A\ndraftType: \n"
      "projectPath: pkg/a\ncontentPath: pkg/a/main.md\n\n规则：");
  EXPECT_NE(binding, std::string::npos) << rest;
  EXPECT_EQ(rest.back(), '\n');

  // Other modes, the underscore spelling and a session without metadata get no binding.
  for (const char* mode : {"team", "chatroom", "manuscript_editor"})
    EXPECT_FALSE(contains(build_turn_system_prompt(*state, std::string("s-1"), mode), "当前稿件编辑绑定")) << mode;
  ASSERT_TRUE(testing::add_chat_session(*state, "s-2", std::nullopt));
  ASSERT_TRUE(testing::add_chat_session(*state, "s-3", Json::array()));
  EXPECT_FALSE(contains(build_turn_system_prompt(*state, std::string("s-2"), "manuscript-editor"), "当前稿件编辑绑定"));
  EXPECT_TRUE(contains(build_turn_system_prompt(*state, std::string("s-3"), "manuscript-editor"),
                       "title: \ndraftType: \nprojectPath: \ncontentPath: \n"));
}

TEST(TurnSystemPrompt, WithoutSessionOnlyTheRuntimePrompt) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  EXPECT_EQ(without_times(build_turn_system_prompt(*state, std::nullopt, "team")),
            without_times(runtime_system_prompt_text(*state, "team", std::nullopt)));
}

}  // namespace
}  // namespace zarvo
