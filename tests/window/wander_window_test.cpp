// The Wander view in the real window under Xvfb: three planted notes drawn
// at random with their readiness, a run followed to its saved idea, and the
// history listing it; 对话 keeps the app's own sessions (this run's, an
// earlier brand analysis's) out of the person's chats, each in its group.
#include <regex>

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/session_record_marks.h"
#include "commands/dispatch.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

constexpr const char* kAnswer =
    R"({"content_direction":"写给新手卖家的定价小实验","thinking_process":["母版选择：笔记一","细节灵感：评论","收敛判断：小实验"],)"
    R"("topic":{"title":"三块钱的差价","connections":[1,2]},)"
    R"("direction_frame":{"target_reader":"新手卖家","core_tension":"怕贵又怕亏","angle":"小实验","material_entry":"一条评论"}})";

// The three notes a run draws from, "note-1" to "note-3".
void plant_notes(AppStore& store) {
  const char* titles[] = {"定价心得", "评论区的吐槽", "开店第一周"};
  for (int i = 0; i < 3; ++i) {
    KnowledgeNoteRecord note;
    note.id = "note-" + std::to_string(i + 1);
    note.title = titles[i];
    note.content = "关于小店定价的笔记";
    store.knowledge_notes.push_back(note);
  }
}

// A 漫步 run's session as the window names it: by the notes it drew.
std::string wander_title(const Json& card_titles) {
  std::string title = "漫步 · ";
  for (size_t i = 0; i < card_titles.size(); ++i)
    title += (i == 0 ? "《" : "、《") + card_titles[i].get<std::string>() + "》";
  return title;
}

TEST(WanderWindow, DrawsRunsAndKeepsTheIdea) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    plant_notes(store);
    // The person's own chat, and the session a brand analysis that failed
    // left behind, as the brand view's analysis makes it.
    auto add = [&](const std::string& id, const std::string& title, Json metadata) {
      store.chat_sessions.push_back(ChatSessionRecord{.id = id,
                                                      .title = title,
                                                      .created_at = "1700000000000",
                                                      .updated_at = "1700000000000",
                                                      .metadata = std::move(metadata)});
      mark_session_records_whole(store, id);
    };
    add("session-1700000000000", "定价讨论", Json::object());
    add("session-1700000000001", "品牌初始化分析 · 未命名品牌",
        Json{{"contextType", "brand-initialization"},
             {"source", "brand-space-initialization"},
             {"runtimeMode", "brand-initialization"},
             {"hidden", true}});
  });
  provider.script({testing::FakeReply::json(testing::openai_json_answer(kAnswer))});

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=wander");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Wander view is not checked";
  EXPECT_EQ(result["cards"], 3) << line;
  EXPECT_EQ(result["badges"], Json::array({"未索引", "未索引", "未索引"})) << line;
  EXPECT_EQ(result["steps"], Json::array({"选择随机素材", "构建上下文", "保存结果"})) << line;
  // What each step says is said in the person's words.
  ASSERT_TRUE(result["stepDetails"].is_array()) << line;
  EXPECT_EQ(result["stepDetails"][1], "本轮素材已读好，摘录已准备完成。") << line;
  EXPECT_EQ(result["stepDetails"].dump().find("宿主"), std::string::npos) << line;
  EXPECT_EQ(result["title"], "三块钱的差价") << line;
  EXPECT_EQ(result["readerShown"], "新手卖家") << line;
  // The idea names the cards it draws on by their titles, not their numbers.
  ASSERT_TRUE(result["cardTitles"].is_array() && result["cardTitles"].size() >= 2) << line;
  EXPECT_EQ(result["connections"], "用到的素材：《" + result["cardTitles"][0].get<std::string>() + "》、《" +
                                       result["cardTitles"][1].get<std::string>() + "》")
      << line;
  EXPECT_EQ(result["history"], 1) << line;
  // The run's time in the window's own local clock, not the system locale's.
  ASSERT_TRUE(result["historyTime"].is_string()) << line;
  EXPECT_TRUE(std::regex_match(result["historyTime"].get<std::string>(),
                               std::regex(" · \\d{4}/\\d{1,2}/\\d{1,2} \\d{2}:\\d{2}:\\d{2}")))
      << line;
  EXPECT_TRUE(result["error"].is_null()) << line;
  EXPECT_EQ(result["personRows"], Json::array({"定价讨论"})) << line;
  // The run's session is named by the notes it drew, in the order drawn.
  ASSERT_TRUE(result["cardTitles"].is_array() && result["cardTitles"].size() == 3) << line;
  EXPECT_EQ(result["wanderRows"], Json::array({wander_title(result["cardTitles"])})) << line;
  EXPECT_EQ(result["brandRows"], Json::array({"品牌初始化分析 · 未命名品牌"})) << line;
  // The run's session shows the brainstorm it asked for, by the notes' titles,
  // never the prompt the model was given.
  ASSERT_TRUE(result["cardTitles"].is_array() && result["cardTitles"].size() == 3) << line;
  EXPECT_EQ(result["sessionAskedBy"], "应用") << line;
  const std::string shown = result.value("sessionAsked", "");
  EXPECT_EQ(shown.rfind("漫步：从这 3 条素材生成选题\n1. ", 0), 0u) << line;
  for (const Json& title : result["cardTitles"])
    EXPECT_NE(shown.find(title.get<std::string>()), std::string::npos) << line;
  EXPECT_EQ(shown.find("Item 1"), std::string::npos) << line;
}

// The sessions the app starts for itself, opened from 任务与运行 (a brand
// analysis and a 漫步 run): each opens under its owner's group with its
// title, none among the person's, its request drawn as the app's and its
// reply read as the view that asked shows it, the model's raw JSON behind
// 模型回复原文.
TEST(WanderWindow, TheAppsSessionsOpenFromRunsInTheirGroup) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, plant_notes);
  const std::string analysis =
      R"({"brandName":"云朵茶","positioning":"高山云雾茶","sellingPoints":["清香"],"confidence":"high"})";
  testing::FakeReply brand =
      testing::FakeReply::sse({testing::openai_delta_event({{"content", analysis}}),
                               testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()});
  provider.script({brand, testing::FakeReply::json(testing::openai_json_answer(kAnswer))});

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=app-sessions", 90);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["analysed"], "分析完成") << line;
  struct Expected {
    const char* key;
    const char* group;
    std::string title;
    std::string raw;
  };
  ASSERT_TRUE(result["cardTitles"].is_array() && result["cardTitles"].size() == 3) << line;
  const std::string wander = wander_title(result["cardTitles"]);
  // The brand analysis came from the app, said so, not by the channel it used.
  EXPECT_EQ(result["brand"]["source"], "应用发起") << line;
  for (const Expected& expected : {Expected{"brand", "brand", "品牌初始化分析 · 云朵茶铺", analysis},
                                   Expected{"wander", "wander", wander, kAnswer}}) {
    const Json& shown = result[expected.key];
    ASSERT_TRUE(shown.is_object()) << expected.key << " " << line;
    EXPECT_EQ(shown["rowGroup"], expected.group) << expected.key << " " << line;
    EXPECT_EQ(shown["rowTitle"], expected.title) << expected.key << " " << line;
    EXPECT_EQ(shown["heading"], expected.title) << expected.key << " " << line;
    EXPECT_EQ(shown["personRows"], Json::array()) << expected.key << " " << line;
    EXPECT_EQ(shown["requestClass"], "chat-message app") << expected.key << " " << line;
    EXPECT_EQ(shown["requestWho"], "应用") << expected.key << " " << line;
    ASSERT_TRUE(shown["replyShown"].is_string()) << expected.key << " " << line;
    EXPECT_EQ(shown["replyShown"].get<std::string>().find('{'), std::string::npos) << expected.key << " " << line;
    EXPECT_EQ(shown["replyRawSummary"], "模型回复原文") << expected.key << " " << line;
    EXPECT_EQ(shown["replyRawHidden"], true) << expected.key << " " << line;
    EXPECT_EQ(shown["replyRaw"], expected.raw) << expected.key << " " << line;
  }

  // After a restart the list is as it was: the brand analysis, archived once
  // it succeeded, still under 品牌初始化 with its title (never in 已归档 or
  // among the person's), the 漫步 run under 漫步.
  testing::WindowRun again = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=app-sessions-restart", 60);
  ASSERT_EQ(again.status, 0) << again.output << again.errors;
  Json after = again.result;
  ASSERT_TRUE(after.is_object()) << again.output << again.errors;
  const std::string after_line = again.line;
  EXPECT_EQ(after["step"], "done") << after_line;
  EXPECT_EQ(after["groups"]["brand"]["line"], "▸ 品牌初始化 · 1") << after_line;
  EXPECT_EQ(after["groups"]["brand"]["rows"], Json::array({"品牌初始化分析 · 云朵茶铺"})) << after_line;
  EXPECT_EQ(after["groups"]["wander"]["line"], "▸ 漫步 · 1") << after_line;
  EXPECT_EQ(after["groups"]["wander"]["rows"], Json::array({wander})) << after_line;
  EXPECT_EQ(after["personRows"], Json::array()) << after_line;
  EXPECT_EQ(after["opened"]["rowGroup"], "brand") << after_line;
  EXPECT_EQ(after["opened"]["heading"], "品牌初始化分析 · 云朵茶铺") << after_line;
  EXPECT_EQ(after["opened"]["requestWho"], "应用") << after_line;
}

// A 漫步 run whose answer does not pass the checks keeps nothing in 历史记录,
// and its session says so: the request it made (the notes and the folder it
// drew) and an answer saying why it stopped, never an empty session. The
// folder it drew goes by its name, not as a note's title in 《》.
TEST(WanderWindow, ARunThatKeptNothingLeavesASessionSayingWhy) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore&) {});
  const std::filesystem::path folder = env.home() / ".zarvo" / "launch-notes";
  testing::write_file(folder / "plan.md", "# Plan\n\nThe launch is in May.\n");
  testing::register_tracked_folder(env, folder);
  if (HasFatalFailure()) return;
  // Two notes beside the folder, imported as the knowledge view imports them.
  testing::change_stored_home(env, [](AppState& state) {
    for (const char* title : {"定价心得", "评论区的吐槽"}) {
      auto added = dispatch_ipc_channel(state, "knowledge:ingest-entry",
                                        Json{{"kind", "text-note"},
                                             {"content", {{"title", title}, {"text", std::string(title) + "的笔记"}}}});
      ASSERT_TRUE(added.ok()) << added.error();
    }
  });
  if (HasFatalFailure()) return;
  // An answer without a title or a direction: the checks stop the run.
  provider.script({testing::FakeReply::json(testing::openai_json_answer(R"({"content_direction":"","topic":{}})"))});

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=wander-kept-nothing", 90);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Wander view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  ASSERT_TRUE(result["error"].is_string()) << line;
  const std::string error = result["error"].get<std::string>();
  EXPECT_EQ(error.rfind("漫步结果需要继续收紧：", 0), 0u) << line;
  EXPECT_EQ(result["history"], 0) << line;

  // Its row: the notes by their titles, the folder by its name.
  ASSERT_TRUE(result["wanderRows"].is_array() && result["wanderRows"].size() == 1) << line;
  const std::string row = result["wanderRows"][0].get<std::string>();
  EXPECT_NE(row.find("《定价心得》"), std::string::npos) << line;
  EXPECT_NE(row.find("文档源“launch-notes · 默认空间”"), std::string::npos) << line;
  EXPECT_EQ(row.find("《launch-notes"), std::string::npos) << line;
  // Its session: the request, and why nothing was kept.
  ASSERT_TRUE(result["sessionAsked"].is_string()) << line;
  EXPECT_EQ(result["sessionAsked"].get<std::string>().rfind("漫步：从这 3 条素材生成选题\n1. ", 0), 0u) << line;
  // One lead and one sentence per reason: no second colon, no "。；".
  const std::string reasons = error.substr(std::string("漫步结果需要继续收紧：").size());
  EXPECT_EQ(result["sessionAnswers"], Json::array({"这次漫步没有保存结果：" + reasons})) << line;
  EXPECT_EQ(error.find("。；"), std::string::npos) << line;
  EXPECT_NE(reasons.find("标题缺失，或仍是模板化占位表达。内容方向"), std::string::npos) << line;
}

}  // namespace
}  // namespace zarvo
