// A video analysis in the chat view, in the real window under Xvfb: the
// scripted model analyses a clip of the workspace through the command tool
// twice; the first card shows the summary, the scenes with their start and
// end, the highlights and the warnings; the second, answered from the cache
// without a model call, is marked 缓存; a refused set of pictures shows
// what to do first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "app_state/workspace.h"
#include "records/record.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

testing::FakeReply analyze_call(const std::string& id) {
  return testing::openai_tool_call_reply(
      id, "workflow", Json{{"action", "video.analyze"}, {"payload", {{"path", "clips/beach.mp4"}}}}.dump());
}

TEST(ChatMediaWindow, VideoAnalysisCardShowsScenesAndTheCacheHitAndARefusalItsHint) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  fs::path workspace;
  testing::write_official_chat_store(env, provider, [&](AppStore& store) {
    store.chat_sessions.push_back(ChatSessionRecord{
        .id = "s-media", .title = "媒体会话", .created_at = "1700000000000", .updated_at = "1700000000100"});
    // The analysis goes to the official source, with this model.
    store.settings["video_analysis_model"] = "vision-1";
    workspace = active_space_workspace_root(store.settings, store.active_space_id).value();
  });
  testing::write_file(workspace / "clips" / "beach.mp4", "fake video bytes");
  const Json analysis = {{"success", true},
                         {"summary", "海边的日出"},
                         {"scenes",
                          {{{"startSec", 0}, {"endSec", 2.5}, {"title", "日出"}},
                           {{"startSec", 2.5}, {"endSec", 6}, {"title", "海浪"}}}},
                         {"highlights", {{{"startSec", 1}, {"endSec", 2}, {"reason", "光线最好"}}}},
                         {"warnings", {"无法确认声音"}}};
  // The first turn: the call, the analysis model's answer, the reply; the
  // second: the call (answered from the cache) and the reply.
  provider.script({analyze_call("call_1"), testing::FakeReply::json(testing::openai_json_answer(analysis.dump())),
                   testing::openai_text_reply("分析好了。"), analyze_call("call_2"),
                   testing::openai_text_reply("还是同样的结果。"),
                   testing::openai_tool_call_reply(
                       "call_3", "workflow",
                       Json{{"action", "image.generate"}, {"payload", {{"prompt", "海边"}, {"count", 3}}}}.dump()),
                   testing::openai_text_reply("先定方案。")});

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=chat-media");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat view is not checked";
  EXPECT_EQ(result["step"], "done") << line;

  ASSERT_TRUE(result.contains("first") && result["first"].is_object()) << line;
  Json& first = result["first"];
  EXPECT_EQ(first["summary"], "海边的日出") << line;
  EXPECT_EQ(first["scenes"], (Json{"0s – 2.5s日出", "2.5s – 6s海浪"})) << line;
  EXPECT_EQ(first["highlights"], (Json{"1s – 2s光线最好"})) << line;
  EXPECT_EQ(first["warnings"], (Json{"无法确认声音"})) << line;
  EXPECT_EQ(first["cached"], false) << line;

  Json& second = result["second"];
  EXPECT_EQ(second["cached"], true) << line;
  EXPECT_EQ(second["badge"], "缓存") << line;
  EXPECT_EQ(second["scenes"], first["scenes"]) << line;
  // A refused set of pictures: its message and what to do first.
  EXPECT_EQ(result["refusal"]["message"], "multi-image generation requires an approved image plan before execution")
      << line;
  EXPECT_EQ(result["refusal"]["hint"], "先输出多图顺序表、统一风格锚点，并等待用户确认；确认后再调用 image.generate。")
      << line;
  EXPECT_EQ(provider.requests().size(), 7u);
}

}  // namespace
}  // namespace zarvo
