// Media actions of the command tool in a chat turn from outside: the model's
// multi-image calls are refused by the four guards with nothing submitted;
// its video analyses are refused without a path, for a missing file, for a
// file outside the workspace (no request sent), an empty file and a text
// file; a clip is analysed by a model on 127.0.0.1 (its data URL and
// prompts), stored in the cache and answered from it on the second call,
// and a loosely written file name finds the clip.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "app_state/app_store.h"
#include "helpers/text_paths.h"
#include "records/record.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

const char* kSession = "s-media";

testing::FakeReply workflow_call(const std::string& id, const std::string& action, const Json& payload) {
  return testing::openai_tool_call_reply(id, "workflow", Json{{"action", action}, {"payload", payload}}.dump());
}

// The Video Analysis Agent's model: every analysis it receives, answered
// with one JSON analysis in a fenced block.
struct AnalysisModel {
  AnalysisModel() {
    server.Post(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        bodies.push_back(req.body);
      }
      const std::string answer = "```json\n{\"summary\":\"waves\",\"scenes\":[{\"startSec\":0,\"endSec\":1}]}\n```";
      res.set_content(json_compact_text(Json{{"choices", {{{"message", {{"content", answer}}}}}}}), "application/json");
    });
    port = testing::serve_on_loopback(server, thread);
  }
  ~AnalysisModel() {
    server.stop();
    thread.join();
  }
  std::vector<std::string> received() {
    std::lock_guard lock(mutex);
    return bodies;
  }
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<std::string> bodies;
};

// The tool results the turn handed back to the model, in order.
std::vector<std::string> tool_results(const testing::FakeProvider& provider) {
  std::vector<std::string> results;
  for (const auto& request : provider.requests()) {
    Json body = request.json();
    if (!body.contains("tool_choice") || !body.contains("messages") || body["messages"].empty()) continue;
    const Json& last = body["messages"].back();
    if (last.value("role", "") == "tool") results.push_back(last.value("content", last.dump()));
  }
  return results;
}

TEST(MediaTurnE2e, ImageGuardsAndVideoAnalysis) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  AnalysisModel analysis;
  const fs::path workspace = testing::write_chat_model_store(env, {provider.base_url(), "sk-chat", "gpt-4o", kSession});
  const fs::path store_file = env.app_data() / "zarvo-state.json";
  auto store = read_record_text<AppStore>(testing::read_file(store_file)).value();
  store.settings["video_analysis_endpoint"] = "http://127.0.0.1:" + std::to_string(analysis.port) + "/v1";
  store.settings["video_analysis_model"] = "vision-1";
  store.settings["video_analysis_protocol"] = "openai";
  testing::write_file(store_file, record_text(store));

  testing::write_file(workspace / "clips" / "MyClip.mp4", "fake video bytes");
  testing::write_file(workspace / "empty.mp4", "");
  testing::write_file(workspace / "notes.txt", "hello");
  const fs::path outside = env.root() / "private" / "clip.mp4";
  testing::write_file(outside, "private video");

  const Json plan = Json::array({{{"prompt", "one"}}, {{"prompt", "two"}}, {{"prompt", "three"}}});
  provider.script({
      workflow_call("c1", "image.generate", {{"prompt", "set"}, {"count", 3}}),
      workflow_call("c2", "image.generate", {{"count", 3}, {"imagePlanItems", plan}}),
      workflow_call("c3", "image.generate", {{"imagePlanItems", plan}, {"sharedStyleGuide", "warm"}}),
      workflow_call("c4", "image.generate",
                    {{"imagePlanItems", {{{"caption", "only"}}, {{"prompt", "p"}}}},
                     {"sharedStyleGuide", "warm"},
                     {"planConfirmed", true}}),
      workflow_call("c5", "video.analyze", Json::object()),
      workflow_call("c6", "video.analyze", {{"path", "missing.mp4"}}),
      workflow_call("c7", "video.analyze", {{"path", outside.string()}}),
      workflow_call("c8", "video.analyze", {{"path", "empty.mp4"}}),
      workflow_call("c9", "video.analyze", {{"path", "notes.txt"}}),
      workflow_call("c10", "video.analyze", {{"path", "clips/MyClip.mp4"}, {"instruction", "scenes"}}),
      workflow_call("c11", "video.analyze", {{"path", "clips/MyClip.mp4"}, {"instruction", "scenes"}}),
      workflow_call("c12", "video.analyze", {{"path", "clips/my clip.MP4"}, {"instruction", "scenes"}}),
      testing::openai_text_reply("done"),
  });

  testing::HeadlessRun run = testing::send_chat_message(ZARVO_PROGRAM, kSession, "make a set and look at my clip");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::vector<std::string> results = tool_results(provider);
  ASSERT_EQ(results.size(), 12u) << run.out;

  const char* image_codes[] = {"IMAGE_PLAN_REQUIRED", "IMAGE_STYLE_GUIDE_REQUIRED", "IMAGE_PLAN_CONFIRMATION_REQUIRED",
                               "IMAGE_PLAN_ITEM_PROMPT_REQUIRED"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(results[i].find(image_codes[i]), std::string::npos) << results[i];
    EXPECT_EQ(results[i].find("generation:submit-image"), std::string::npos) << results[i];
  }
  EXPECT_NE(results[0].find("先输出多图顺序表"), std::string::npos) << results[0];

  EXPECT_NE(results[4].find("video.analyze requires payload.path or payload.toolPath"), std::string::npos)
      << results[4];
  EXPECT_NE(results[5].find("video file is not available: "), std::string::npos) << results[5];
  EXPECT_NE(results[6].find("video file is not available: " + outside.string()), std::string::npos) << results[6];
  EXPECT_NE(results[7].find("video file is empty"), std::string::npos) << results[7];
  EXPECT_NE(results[8].find("UNSUPPORTED_MEDIA"), std::string::npos) << results[8];

  // One request reached the analysis model: the clip as a data URL with the
  // prompts; the private file never left.
  const std::vector<std::string> bodies = analysis.received();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NE(bodies[0].find("data:video/mp4;base64,ZmFrZSB2aWRlbyBieXRlcw=="), std::string::npos);
  EXPECT_NE(bodies[0].find("instruction: scenes"), std::string::npos);
  EXPECT_NE(bodies[0].find("Video Analysis Agent"), std::string::npos);
  for (const std::string& body : bodies) EXPECT_EQ(body.find("cHJpdmF0ZSB2aWRlbw=="), std::string::npos);

  EXPECT_NE(results[9].find("\"cacheHit\": false"), std::string::npos) << results[9];
  EXPECT_NE(results[9].find("waves"), std::string::npos) << results[9];
  EXPECT_NE(results[10].find("\"cacheHit\": true"), std::string::npos) << results[10];
  EXPECT_NE(results[11].find("\"cacheHit\": true"), std::string::npos) << results[11];
  size_t cache_files = 0;
  for (const auto& entry : fs::directory_iterator(workspace / ".zarvo" / "video-analysis-cache"))
    cache_files += entry.path().extension() == ".json";
  EXPECT_EQ(cache_files, 1u);
}

}  // namespace
}  // namespace zarvo
