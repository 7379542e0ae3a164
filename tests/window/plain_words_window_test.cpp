// The words a person reads where the app holds ids and raw values, in the
// real window under Xvfb: the "#" picker names a folder registered under the
// space's id by the space's name, and the model is told that name too; a
// note counts no files; a tool call of the app's resource tool is named by
// what it does, its stray root path by the root's name, its failure in
// words with the answer behind 详情; 导入状态 says the
// connection and the platforms in words; 设置 names the official source by
// the product's name and 漫步 by its own name, and the relay's switch stands
// on its own line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "app_state/workspace.h"
#include "records/record.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(PlainWordsWindow, SpacesPlatformsToolsAndTheProductByTheirNames) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    store.chat_sessions.push_back(ChatSessionRecord{
        .id = "s-words", .title = "资料查看", .created_at = "1700000000000", .updated_at = "1700000000100"});
    // The official source under the name the program gives it, and a route
    // of its own for 漫步.
    const Json source = {{"id", "zarvo_official_auto"}, {"name", "Zarvo Official"}, {"baseURL", ""}, {"model", "m"}};
    store.settings["ai_sources_json"] = Json::array({source}).dump();
    store.settings["ai_model_routes_json"] =
        Json{{"chat", {{"mode", "official"}, {"sourceId", "zarvo_official_auto"}, {"model", "m"}}},
             {"wander", {{"mode", "official"}, {"sourceId", "zarvo_official_auto"}, {"model", "m"}}}}
            .dump();
  });
  // A folder registered as the folder dialog registers one: named after the
  // folder and the active space's id.
  const fs::path folder = env.home() / ".zarvo" / "notes-folder";
  testing::write_file(folder / "plan.md", "# Plan\n\nThe launch is in May.\n");
  testing::write_file(folder / "brief.md", "# Brief\n\nKeep it short.\n");
  testing::register_tracked_folder(env, folder);
  if (HasFatalFailure()) return;
  // The model looks at the library's root, as a model that wrote the path
  // with a stray quote would, and then answers.
  provider.script(
      {testing::openai_tool_call_reply("call_1", "resource",
                                       Json{{"action", "knowledge.list"}, {"path", "knowledge://\""}}.dump()),
       testing::openai_text_reply("文件夹里有两份文档。")});

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=plain-words", 120);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the views are not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["noteAdded"], true) << line;

  // The picker: the folder by the space's name with its files, the note
  // without a count of files it has none of.
  ASSERT_TRUE(result["choices"].is_array()) << line;
  bool folder_listed = false;
  bool note_listed = false;
  for (const Json& choice : result["choices"]) {
    if (choice["title"] == "notes-folder · 默认空间") {
      folder_listed = true;
      EXPECT_EQ(choice["kind"], "文档源 · 2 个文件") << line;
    }
    if (choice["title"] == "notes 随手记") {
      note_listed = true;
      EXPECT_EQ(choice["kind"], "笔记") << line;
    }
    EXPECT_NE(choice["title"], "notes-folder · default") << line;
  }
  EXPECT_TRUE(folder_listed) << line;
  EXPECT_TRUE(note_listed) << line;
  EXPECT_EQ(result["chip"], "notes-folder · 默认空间") << line;
  // The model is told the name the person picked.
  ASSERT_FALSE(provider.requests().empty());
  const std::string first = provider.requests()[0].body;
  EXPECT_NE(first.find("notes-folder · 默认空间"), std::string::npos) << first;
  EXPECT_EQ(first.find("notes-folder · default"), std::string::npos) << first;

  // The tool card: the tool and its action by what they do, the root by its name.
  ASSERT_TRUE(result["toolHead"].is_string()) << line;
  EXPECT_EQ(result["toolHead"].get<std::string>().rfind("应用资源 · ", 0), 0u) << line;
  EXPECT_EQ(result["toolDescription"], "调用工具 应用资源 · 列出知识库") << line;
  EXPECT_EQ(result["toolTarget"], "知识库") << line;
  // The call failed (the path does not exist): said in words, the tool's
  // answer only behind 详情, and no file chips for the root it named.
  EXPECT_EQ(result["toolError"], "调用没有完成") << line;
  EXPECT_EQ(result["toolErrorOpen"], "调用没有完成") << line;
  ASSERT_TRUE(result["toolErrorDetail"].is_string()) << line;
  EXPECT_NE(result["toolErrorDetail"].get<std::string>().find("ACTION_FAILED"), std::string::npos) << line;
  EXPECT_EQ(result["toolReferences"], Json::array()) << line;

  // 导入状态: the connection in words, the platforms by their names in the
  // order 平台账号 lists them.
  EXPECT_EQ(result["healthSpace"], "空间：默认空间（已连接）") << line;
  EXPECT_EQ(result["bindings"], (Json{"小红书：未绑定", "抖音：未绑定", "哔哩哔哩：未绑定"})) << line;

  // 设置: the official source by the product's name, 漫步 by its name, and
  // the relay's switch apart from its token's field.
  ASSERT_TRUE(result["sourceLine"].is_string()) << line;
  EXPECT_EQ(result["sourceLine"].get<std::string>().rfind("来源：Ovanta 官方", 0), 0u) << line;
  ASSERT_TRUE(result["routeUses"].is_array()) << line;
  EXPECT_NE(result["routeUses"].dump().find("漫步"), std::string::npos) << line;
  EXPECT_EQ(result["routeUses"].dump().find("漫游"), std::string::npos) << line;
  EXPECT_EQ(result["relaySwitchAboveField"], true) << line;
}

// A folder registered under the default space's id is read by the space's
// name wherever it is named: the knowledge search's answer the model reads,
// 知识库 → 目录, 漫步's card (a 文档源, without its path) and the request
// its run's session shows, and the material text the 漫步 model reads.
TEST(PlainWordsWindow, ARegisteredFolderGoesByItsSpacesNameEverywhere) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    store.chat_sessions.push_back(ChatSessionRecord{
        .id = "s-names", .title = "资料查看", .created_at = "1700000000000", .updated_at = "1700000000100"});
  });
  const fs::path folder = env.home() / ".zarvo" / "notes-folder";
  testing::write_file(folder / "plan.md", "# Plan\n\nThe launch is in May.\n");
  testing::register_tracked_folder(env, folder);
  if (HasFatalFailure()) return;
  const Json search{{"path", "knowledge://"},
                    {"rootPath", folder.string()},
                    {"query", "launch"},
                    {"retrievalMode", "lexical"}};
  const std::string idea =
      R"({"content_direction":"发布节奏","thinking_process":["母版选择：计划"],"topic":{"title":"五月发布","connections":[1]},)"
      R"("direction_frame":{"target_reader":"店主","core_tension":"早或晚","angle":"复盘","material_entry":"计划"}})";
  provider.script({testing::openai_tool_call_reply("call_search", "Search", search.dump()),
                   testing::openai_text_reply("计划写着五月发布。"),
                   testing::FakeReply::json(testing::openai_json_answer(idea))});

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=source-names", 120);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the views are not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["replied"], true) << line;
  const std::string shown = "notes-folder · 默认空间", stored = "notes-folder · default";

  // The search's answer names the folder as the window does.
  ASSERT_GE(provider.requests().size(), 3u) << line;
  const std::string answered = provider.requests()[1].body;
  EXPECT_NE(answered.find(shown), std::string::npos) << line;
  EXPECT_EQ(answered.find(stored), std::string::npos)
      << answered.substr(answered.find(stored) > 300 ? answered.find(stored) - 300 : 0, 600);

  // 知识库 → 目录.
  ASSERT_TRUE(result["catalog"].is_array()) << line;
  bool listed = false;
  for (const Json& item : result["catalog"]) {
    listed = listed || item["title"] == shown;
    EXPECT_NE(item["title"], stored) << line;
  }
  EXPECT_TRUE(listed) << line;

  // 漫步's card: the folder by name, a 文档源, what it holds without its path.
  ASSERT_TRUE(result["cards"].is_array()) << line;
  bool drawn = false;
  for (const Json& card : result["cards"]) {
    if (card["title"] != shown) continue;
    drawn = true;
    EXPECT_EQ(card["kind"], "文档源") << line;
    EXPECT_EQ(card.value("content", "").find(folder.string()), std::string::npos) << line;
    EXPECT_NE(card.value("content", "").find("plan.md"), std::string::npos) << line;
  }
  EXPECT_TRUE(drawn) << line;
  // The request the run's session shows, and what the 漫步 model read.
  EXPECT_NE(result.value("request", "").find(shown), std::string::npos) << line;
  EXPECT_EQ(result.value("request", "").find(stored), std::string::npos) << line;
  const std::string wander = provider.requests()[2].body;
  EXPECT_NE(wander.find("Title: " + shown), std::string::npos) << line;
}

}  // namespace
}  // namespace zarvo
