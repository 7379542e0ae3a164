// Video sequences against a fake provider whose segments are MP4s made by
// real ffmpeg: three segments joined into final.mp4 whose length is their
// sum; the segment requests of a long duration; a merge ffmpeg refuses.
#include <gtest/gtest.h>

#include "app_state/workspace.h"
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "helpers/child_process.h"
#include "media/media_catalog.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "media_runtime/video_sequence_task.h"
#include "support/loopback_server.h"
#include "media_runtime/job_wait.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

bool run_ok(std::vector<std::string> argv, std::string* out = nullptr) {
  ChildProcessRequest request;
  request.argv = std::move(argv);
  request.time_limit = std::chrono::seconds(120);
  auto ran = run_child_process(request);
  if (out && ran.ok()) *out = ran->stdout_bytes;
  return ran.ok() && ran->success();
}

bool make_clip(const fs::path& path, int seconds) {
  return run_ok({"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                 "testsrc=size=160x120:rate=10", "-t", std::to_string(seconds), "-c:v", "libx264", "-pix_fmt",
                 "yuv420p", path.string()});
}

double duration_of(const fs::path& path) {
  std::string out;
  if (!run_ok({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path.string()}, &out))
    return -1;
  return std::atof(out.c_str());
}

TEST(VideoSequences, ThreeSegmentsAreJoinedIntoFinalMp4) {
  testing::TempEnv env;
  fs::path clips = env.root() / "clips";
  fs::create_directories(clips);
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(make_clip(clips / ("seg-" + std::to_string(i) + ".mp4"), 1));
  httplib::Server server;
  std::atomic<int> submitted{0};
  std::string first_body;
  // Set once the server runs, read by its threads.
  std::atomic<int> port{0};
  server.Post("/v1/videos/generations/async", [&](const httplib::Request& req, httplib::Response& res) {
    int n = ++submitted;
    if (n == 1) first_body = req.body;
    res.set_content(json_compact_text(Json{{"video_url", "http://127.0.0.1:" + std::to_string(port) + "/files/seg-" +
                                                             std::to_string(n) + ".mp4"}}),
                    "application/json");
  });
  server.Get(R"(/files/(seg-\d\.mp4))", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(testing::read_file(clips / req.matches[1].str()), "video/mp4");
  });
  std::thread thread;
  port = testing::serve_on_loopback(server, thread);
  auto state =
      testing::make_test_app_state(env, Json{{"video_endpoint", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
                                             {"video_model", "veo-test"}});
  // A reference picture of the workspace reaches the provider inline.
  fs::path picture = workspace_root(*state).value() / "river.png";
  testing::write_file(picture, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'x'));
  Json request{
      {"prompt", "一条河"},
      {"videoSegments",
       {{{"prompt", "源头"}, {"referenceImages", {picture.string()}}}, {{"prompt", "中游"}}, {{"prompt", "入海"}}}}};
  auto accepted = create_media_job(*state, "video", request);
  ASSERT_TRUE(accepted.ok()) << accepted.error();
  EXPECT_EQ((*accepted)["kind"], "video_sequence");
  std::string id = (*accepted)["jobId"];
  Json view = testing::wait_for_media_job(*state, id, testing::media_job_completed_or_erred);
  ASSERT_EQ(view["status"], "completed") << view.dump();
  EXPECT_NE(first_body.find("data:image/png;base64,"), std::string::npos) << first_body;
  std::string final_path = view["result"]["path"];
  EXPECT_TRUE(final_path.ends_with("generated/video-sequences/" + id + "/final.mp4")) << final_path;
  EXPECT_NEAR(duration_of(final_path), 3.0, 0.2);
  int segments = 0, media = 0;
  for (const auto& artifact : view["artifacts"]) {
    segments += artifact["kind"] == "video_segment";
    media += artifact["kind"] == "media";
  }
  EXPECT_EQ(segments, 3);
  EXPECT_EQ(media, 1);
  auto assets = snapshot_media_assets(*state).value();
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].provider_template, "video.sequence");

  fs::path broken = env.root() / "broken.mp4";
  testing::write_file(broken, "no video here");
  auto refused = merge_video_sequence(*state, "media-job-9", {broken});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("video sequence merge failed")) << refused.error();
  stop_media_runtime(*state);
  server.stop();
  thread.join();
}

TEST(VideoSequences, ALongDurationIsCutIntoFifteenSecondSegments) {
  auto segments = parse_video_sequence_segments(Json{{"prompt", "长镜头"}, {"durationSeconds", 40}}).value();
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0]["durationSeconds"], 15);
  EXPECT_EQ(segments[2]["durationSeconds"], 10);
  EXPECT_NE(segments[1]["prompt"].get<std::string>().find("This is segment 2/3"), std::string::npos);
  EXPECT_EQ(parse_video_sequence_segments(Json{{"videoSegments", {{{"text", "a"}}, Json::object()}}}).error(),
            "video sequence segment 2 is missing prompt");
  EXPECT_EQ(parse_video_sequence_segments(Json{{"durationSeconds", 30}}).error(), "video sequence requires prompt");
}

}  // namespace
}  // namespace zarvo
