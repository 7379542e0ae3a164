// The model's manuscript writes from outside: `zarvo --headless` runs a chat
// turn against a scripted model on 127.0.0.1 whose tool calls write the
// current manuscript ("manuscripts://current"), create a project and a
// subject; the tool results the model gets back, and what the files and the
// store hold afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/save_rules_skill.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;

const char* kSession = "s-write";

class ManuscriptWriteE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace = testing::write_chat_model_store(env, {provider.base_url(), "sk-write", "gpt-4o", kSession});
    manuscripts = workspace / "manuscripts";
  }
  // The session bound to "series/p1", its operate actions allowed, and the
  // skill "lint" (refusing "禁词") active when it is stored; one change of
  // the stored home, before the program first runs.
  void bind_target(bool with_lint) {
    std::optional<SkillRecord> lint;
    if (with_lint)
      lint = testing::write_save_rules_skill(
          "lint", R"({"rules":[{"ruleType":"contains-any","message":"不要写禁词","values":["禁词"]}]})");
    const Json metadata{{"currentAuthoringProjectPath", "series/p1"},
                        {"currentAuthoringContentPath", "series/p1/content.md"},
                        {"currentAuthoringProjectKind", "post"},
                        {"activeSkills", {"lint"}},
                        {"allowedOperateActions",
                         {"manuscripts.writeCurrent", "manuscripts.createProject", "assets.create"}}};
    testing::change_stored_home(env, [&](AppState& state) {
      ASSERT_TRUE(change_store(state, [&](AppStore& store) {
                    if (lint) store_list<SkillRecord>(store).push_back(*lint);
                    ChatSessionRecord* session = find_chat_session(store, kSession);
                    if (session != nullptr) session->metadata = metadata;
                    return session != nullptr;
                  }).value());
    });
  }
  // One turn whose model makes these calls, then ends; the text each call's
  // result sent back to the model.
  std::vector<std::string> turn(const std::vector<std::pair<std::string, Json>>& calls) {
    std::vector<testing::FakeReply> replies;
    int n = 0;
    for (const auto& [tool, arguments] : calls)
      replies.push_back(testing::openai_tool_call_reply("call_" + std::to_string(n++), tool, arguments.dump()));
    replies.push_back(testing::openai_text_reply("好了"));
    provider.script(std::move(replies));
    testing::HeadlessRun run = testing::send_chat_message(ZARVO_PROGRAM, kSession, "写吧");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    std::vector<std::string> results;
    for (const auto& request : provider.requests()) {
      Json body = request.json();
      if (!body.contains("tool_choice") || body["messages"].empty()) continue;
      const Json& last = body["messages"].back();
      if (last.value("role", "") == "tool") results.push_back(last.value("content", ""));
    }
    return results;
  }
  // Channels asked once each, in order, of a program started for them.
  std::vector<Json> ask(const std::vector<std::pair<std::string, Json>>& channels) {
    testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
    std::vector<Json> replies;
    int id = 1;
    for (const auto& [channel, payload] : channels)
      replies.push_back(testing::ask_channel(child, id++, channel.c_str(), payload).reply);
    testing::finish_headless(child);
    return replies;
  }
  testing::TempEnv env;
  FakeProvider provider;
  fs::path workspace;
  fs::path manuscripts;
};

const std::pair<std::string, Json> write_current(const std::string& content) {
  return {"Write", Json{{"path", "manuscripts://current"}, {"content", content}}};
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ManuscriptWriteE2e, WithoutATargetNothingIsWritten) {
  std::vector<std::string> results = turn({write_current("正文")});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(holds(results[0], "manuscripts write-current requires an active authoring project")) << results[0];
  EXPECT_FALSE(fs::exists(manuscripts / "series"));
}

TEST_F(ManuscriptWriteE2e, BlankTextsAndSaveRulesAreRefusedAndAGoodTextIsSaved) {
  bind_target(true);
  // The project the target names, made as the window makes one.
  std::vector<Json> made =
      ask({{"manuscripts:create-file",
            Json{{"parentPath", "series"}, {"name", "p1"}, {"kind", "post"}, {"title", "P1"}, {"content", ""}}}});
  ASSERT_TRUE(made[0].value("ok", false)) << made[0].dump();

  std::vector<std::string> results =
      turn({write_current(" \n "), write_current("这里有禁词"), write_current("# 第一章\n干净的正文")});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(holds(results[0], "EMPTY_CONTENT_REJECTED")) << results[0];
  EXPECT_TRUE(holds(results[1], "保存前校验未通过：lint: 不要写禁词。请先修正文案后再保存。")) << results[1];
  EXPECT_TRUE(holds(results[2], "\"savedBytes\"")) << results[2];
  std::string saved;
  for (const auto& entry : fs::recursive_directory_iterator(manuscripts / "series"))
    if (entry.is_regular_file() && entry.path().extension() == ".md") saved += testing::read_file(entry.path());
  EXPECT_TRUE(holds(saved, "干净的正文")) << saved;
  EXPECT_FALSE(holds(saved, "禁词")) << saved;
}

TEST_F(ManuscriptWriteE2e, CreateProjectNeedsATitleAndAnExistingCategoryIsReused) {
  bind_target(false);
  std::vector<Json> made = ask({{"subjects:categories:create", Json{{"name", " Shoes "}}}});
  ASSERT_TRUE(made[0].value("ok", false)) << made[0].dump();
  std::vector<std::string> results =
      turn({{"Operate", Json{{"resource", "manuscripts"}, {"operation", "createProject"}, {"input", Json::object()}}},
            {"Operate", Json{{"resource", "assets"},
                             {"operation", "create"},
                             {"input", {{"name", "Red boot"}, {"categoryName", "SHOES"}}}}}});
  ASSERT_EQ(results.size(), 2u) << (results.empty() ? "" : results[0]);
  EXPECT_TRUE(holds(results[0], "manuscripts create-project requires --title")) << results[0];
  std::vector<Json> after = ask({{"subjects:categories:list", Json::object()}, {"subjects:list", Json::object()}});
  const Json categories = after[0]["value"]["categories"];
  ASSERT_EQ(categories.size(), 1u) << after[0].dump();
  const Json subjects = after[1]["value"]["subjects"];
  ASSERT_EQ(subjects.size(), 1u) << after[1].dump() << " " << results[1];
  EXPECT_EQ(subjects[0]["categoryId"], categories[0]["id"]) << after[1].dump();
}

}  // namespace
}  // namespace zarvo
