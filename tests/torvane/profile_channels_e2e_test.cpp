// The torvane profile channels through `zarvo --headless`: a fresh home's
// profile folder, the bundle, document edits, the saved form progress, the
// onboarding conversation and the synthesis against the scripted model on
// 127.0.0.1, and against a failing one.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "helpers/text_paths.h"
#include "torvane/brand_expression_rules.h"
#include "torvane/profile_documents.h"
#include "torvane/style_profile.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

fs::path profile_dir_of(const testing::TempEnv&) {
  AppStore store = testing::initial_local_store();
  return active_space_workspace_root(store.settings, store.active_space_id).value() / "torvane" / "profile";
}

std::string read(const fs::path& path) { return read_file_text(path).value_or("<unreadable>"); }

TEST(TorvaneProfileChannels, BundleDocumentsAndProgress) {
  testing::TempEnv env;
  fs::path dir = profile_dir_of(env);
  testing::write_file(dir / "CreatorProfile.md", "## 旧笔记\n手作咖啡");
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Json bundle = testing::reply_value(app.invoke(1, "torvane:profile:get-bundle", Json::object()));
  for (const char* name : {"Agent.md", "Soul.md", "identity.md", "BrandProfile.md", "BOOTSTRAP.md",
                           "style-profile.json", "onboarding-state.json"})
    EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
  EXPECT_EQ(read(dir / "BrandProfile.md"), "## 旧笔记\n手作咖啡");
  EXPECT_EQ(bundle["success"], true);
  EXPECT_EQ(bundle["activeSpaceId"], "default");
  EXPECT_EQ(bundle["profileRoot"], dir.string());
  EXPECT_EQ(bundle["styleProfile"], Json::object());
  EXPECT_EQ(bundle["brandProfile"], "## 旧笔记\n手作咖啡");
  EXPECT_EQ(bundle["agent"], default_agent_doc());
  for (const char* key : {"agent", "soul", "identity", "brandProfile", "bootstrap"})
    EXPECT_EQ(bundle["files"][key], bundle[key]) << key;
  EXPECT_EQ(bundle["onboardingState"]["flowMode"], "screen-flow");

  Json doc = testing::reply_value(app.invoke(2, "torvane:profile:update-doc",
                                             Json{{"docType", "soul"}, {"markdown", "hello"}, {"reason", " 改语气 "}}));
  EXPECT_EQ(doc["content"], "# Soul.md\n\nhello");
  EXPECT_EQ(doc["reason"], "改语气");
  EXPECT_EQ(read(dir / "Soul.md"), "# Soul.md\n\nhello");
  struct Refusal {
    Json payload;
    const char* error;
  } refusals[] = {
      {Json{{"docType", "Soul"}, {"markdown", "x"}}, "unsupported profile doc type: Soul"},
      {Json{{"markdown", "x"}}, "docType is required"},
      {Json{{"docType", "soul"}, {"markdown", "   "}}, "markdown is required"},
  };
  int id = 3;
  for (const Refusal& r : refusals) {
    Json reply = app.invoke(id++, "torvane:profile:update-doc", r.payload);
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_EQ(reply["error"], r.error) << reply.dump();
  }
  EXPECT_EQ(read(dir / "Soul.md"), "# Soul.md\n\nhello");

  Json saved = testing::reply_value(app.invoke(10, "torvane:profile:save-initialization-progress",
                                               Json{{"stepIndex", 12}, {"answers", {{"brand", "A"}}}}));
  EXPECT_EQ(saved["state"]["uiFlow"]["draft"]["stepIndex"], 9);
  Json again =
      testing::reply_value(app.invoke(11, "torvane:profile:save-initialization-progress", Json{{"stepIndex", "3"}}));
  EXPECT_EQ(again["state"]["uiFlow"]["draft"]["stepIndex"], 0);
  EXPECT_EQ(again["state"]["uiFlow"]["draft"]["answers"], Json::object());
  Json status = testing::reply_value(app.invoke(12, "torvane:profile:onboarding-status", Json::object()));
  EXPECT_EQ(status["completed"], false);
  ASSERT_EQ(app.finish(), 0);
}

// The model's torvane.profile.update, in the form its schema gives, writes the
// document it names.
TEST(TorvaneProfileChannels, TheModelsUpdateActionWritesTheDocument) {
  testing::TempEnv env;
  fs::path dir = profile_dir_of(env);
  FakeProvider provider;
  const Json update{{"action", "torvane.profile.update"},
                    {"payload", {{"docType", "soul"}, {"markdown", "说话克制"}, {"reason", "用户要求"}}}};
  // The profile actions are deferred: the model finds the action first.
  provider.script(
      {testing::openai_tool_call_reply("call-find", "tool_search", Json{{"query", "torvane.profile.update"}}.dump()),
       testing::openai_tool_call_reply("call-soul", "workflow", update.dump()), testing::openai_text_reply("改好了。"),
       FakeReply::json(testing::openai_json_answer("{\"title\":\"改语气\"}"))});
  testing::write_official_chat_store(env, provider);
  testing::HeadlessSession app(ZARVO_PROGRAM);
  app.call(1, "chat:send-message", Json{{"sessionId", "s-soul"}, {"message", "把语气改克制"}}, "ipc_send");
  app.wait_for([](const Json& line) {
    return line.value("event", "") == "runtime:event" && line["payload"].value("eventType", "") == "runtime:done";
  });
  ASSERT_GE(provider.request_count(), 3u);
  const std::string told = provider.requests()[2].body;
  const size_t result = told.find("\"tool_call_id\":\"call-soul\"");
  ASSERT_NE(result, std::string::npos) << told.substr(0, 500);
  const std::string before_result = told.substr(0, result);
  EXPECT_EQ(before_result.find("requires --doc-type"), std::string::npos);
  EXPECT_EQ(read(dir / "Soul.md"), "# Soul.md\n\n说话克制");
  ASSERT_EQ(app.finish(), 0);
}

TEST(TorvaneProfileChannels, SixOnboardingTurnsComplete) {
  testing::TempEnv env;
  fs::path dir = profile_dir_of(env);
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Json first = testing::reply_value(app.invoke(1, "torvane:profile:onboarding-turn", Json::object()));
  EXPECT_EQ(first["handled"], true);
  EXPECT_EQ(first["result"]["completed"], false);
  int id = 2;
  for (const char* answer : {"高执行", "涨粉", "职场人", "效率工具"}) {
    Json turn = testing::reply_value(app.invoke(id++, "torvane:profile:onboarding-turn", Json{{"input", answer}}));
    EXPECT_EQ(turn["result"]["completed"], false) << answer;
  }
  Json last = testing::reply_value(app.invoke(id++, "torvane:profile:onboarding-turn", Json{{"input", "真实克制"}}));
  EXPECT_EQ(last["result"]["completed"], true);
  EXPECT_FALSE(fs::exists(dir / "BOOTSTRAP.md"));
  Json after = testing::reply_value(app.invoke(id++, "torvane:profile:onboarding-turn", Json{{"input", "再来"}}));
  EXPECT_EQ(after, (Json{{"success", true}, {"handled", false}, {"result", nullptr}}));
  Json status = testing::reply_value(app.invoke(id++, "torvane:profile:onboarding-status", Json::object()));
  EXPECT_EQ(status["completed"], true);
  ASSERT_EQ(app.finish(), 0);
  EXPECT_NE(read(dir / "BrandProfile.md").find("- 核心用户: 职场人\n"), std::string::npos);
}

const char* kSkill = "```markdown\n---\ndescription: 品牌表达\n---\n# Brand Voice\n\n- 说人话\n```";

TEST(TorvaneProfileChannels, SynthesisWritesTheAgentsDocuments) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({testing::openai_text_reply("  - 直接反馈\n- 先结论 "), testing::openai_text_reply("# 品牌\n- 咖啡"),
                   testing::openai_text_reply(kSkill)});
  testing::write_official_chat_store(env, provider);
  fs::path dir = profile_dir_of(env);
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Json answers{{"contentVsCommerce", 80}, {"rolePosition", "founder"}, {"extra", "kept"}};
  Json done =
      testing::reply_value(app.invoke(1, "torvane:profile:complete-initialization", Json{{"answers", answers}}));
  ASSERT_EQ(app.finish(), 0);
  EXPECT_EQ(read(dir / "Soul.md"), "# Soul.md\n\n- 直接反馈\n- 先结论");
  EXPECT_EQ(read(dir / "BrandProfile.md"), "# 品牌\n- 咖啡");
  EXPECT_NE(read(dir / "identity.md").find("- Role: 多平台内容创作自动化 Agent"), std::string::npos);
  fs::path skill = dir.parent_path().parent_path() / "skills" / "writing-style" / "SKILL.md";
  EXPECT_EQ(read(skill), "---\ndescription: 品牌表达\n---\n# Brand Voice\n\n- 说人话");
  EXPECT_EQ(done["skill"]["path"], skill.string());
  Json style = *parse_json_value(read(dir / "style-profile.json"));
  EXPECT_EQ(style["metadata"]["generationMode"], "agent-sequential");
  EXPECT_FALSE(style["metadata"].contains("generationErrors"));
  EXPECT_EQ(done["styleProfile"], style);
  EXPECT_EQ(done["summary"]["lines"][0], "经营重心：商业优先");
  Json state = *parse_json_value(read(dir / "onboarding-state.json"));
  EXPECT_EQ(state["stepIndex"], 10);
  EXPECT_TRUE(state["completedAt"].is_string());
  EXPECT_EQ(state["uiFlow"]["draft"]["answers"], answers);
  EXPECT_EQ(state["uiFlow"]["summary"], done["summary"]);
  EXPECT_FALSE(fs::exists(dir / "BOOTSTRAP.md"));
  // Three turns, each in its own session, with the earlier documents.
  std::vector<testing::RecordedRequest> requests = provider.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[1].body.find("### Soul.md"), std::string::npos);
  EXPECT_NE(requests[2].body.find("### BrandProfile.md"), std::string::npos);
}

TEST(TorvaneProfileChannels, AFailingModelGivesTheFallbacks) {
  testing::TempEnv env;
  FakeProvider provider;
  std::vector<FakeReply> failures(12, FakeReply::error(400, R"({"error": {"message": "refused"}})"));
  provider.script(failures);
  testing::write_official_chat_store(env, provider);
  fs::path dir = profile_dir_of(env);
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Json done = testing::reply_value(app.invoke(1, "torvane:profile:complete-initialization", Json::object()));
  ASSERT_EQ(app.finish(), 0);
  Json errors = done["styleProfile"]["metadata"]["generationErrors"];
  ASSERT_EQ(errors.size(), 3u) << done.dump();
  EXPECT_EQ(errors[0].get<std::string>().rfind("soul:", 0), 0u);
  EXPECT_EQ(errors[1].get<std::string>().rfind("brand_profile:", 0), 0u);
  EXPECT_EQ(errors[2].get<std::string>().rfind("writing_style_skill:", 0), 0u);
  EXPECT_EQ(done["styleProfile"]["metadata"]["generationMode"], "agent-sequential-with-fallback");
  EXPECT_EQ(done["styleProfile"]["metadata"]["generationFallbackReason"], "agent_error");
  EXPECT_EQ(read(dir / "Soul.md").rfind("# Soul.md\n\n## 当前人格与协作偏好\n", 0), 0u);
  EXPECT_EQ(read(dir / "BrandProfile.md").rfind("# BrandProfile.md\n\n## 品牌定位\n- 经营模式: 纯内容账号", 0), 0u);
  fs::path skill = dir.parent_path().parent_path() / "skills" / "writing-style" / "SKILL.md";
  EXPECT_EQ(read(skill),
            render_brand_expression_rules(brand_expression_rules_input(derive_torvane_profile(Json::object()))));
}

TEST(TorvaneProfileChannels, AnUnusableSkillKeepsTheOldDocuments) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({testing::openai_text_reply("# Soul\n新"), testing::openai_text_reply("# 品牌\n新"),
                   testing::openai_text_reply("---\na: b\n---\n# 别的标题")});
  testing::write_official_chat_store(env, provider);
  fs::path dir = profile_dir_of(env);
  testing::HeadlessSession app(ZARVO_PROGRAM);
  testing::reply_value(app.invoke(1, "torvane:profile:get-bundle", Json::object()));
  Json reply = app.invoke(2, "torvane:profile:complete-initialization", Json::object());
  ASSERT_EQ(app.finish(), 0);
  EXPECT_EQ(reply["error"], "模型返回的 writing-style 技能缺少主标题") << reply.dump();
  EXPECT_EQ(read(dir / "Soul.md"), default_soul_doc());
  EXPECT_EQ(read(dir / "BrandProfile.md"), default_brand_doc());
  EXPECT_TRUE(fs::exists(dir / "BOOTSTRAP.md"));
}

}  // namespace
}  // namespace zarvo
