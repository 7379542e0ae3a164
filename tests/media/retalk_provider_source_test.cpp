// VideoRetalk reference preparation with the real ffprobe and ffmpeg on
// small generated clips: used in place, scaled up and down, the bounds
// refusal, a file with no picture, web addresses passed back, and the gate.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/workspace.h"
#include "helpers/child_process.h"
#include "helpers/file_utils.h"
#include "agent_host/fake_program.h"
#include "media_providers/retalk_provider_source.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(RetalkTargetSize, FollowsTheBoundsTable) {
  struct Case {
    uint32_t w, h, target;
    std::optional<std::pair<uint32_t, uint32_t>> out;
  } cases[] = {
      {1920, 1080, 720, std::nullopt},
      {640, 360, 720, std::pair{1280u, 720u}},
      {1280, 720, 1080, std::pair{1920u, 1080u}},
      {1280, 720, 720, std::nullopt},
      {480, 640, 720, std::pair{720u, 960u}},
      {3840, 2160, 1080, std::pair{2048u, 1152u}},
      {700, 700, 720, std::pair{720u, 720u}},
      {701, 1003, 720, std::pair{720u, 1032u}},
  };
  for (const auto& c : cases) {
    auto size = retalk_target_size({c.w, c.h}, c.target);
    ASSERT_TRUE(size.ok()) << c.w << "x" << c.h << ": " << size.error();
    if (!c.out) {
      EXPECT_FALSE(*size) << c.w << "x" << c.h;
      continue;
    }
    ASSERT_TRUE(*size) << c.w << "x" << c.h;
    EXPECT_EQ((*size)->width, c.out->first) << c.w << "x" << c.h;
    EXPECT_EQ((*size)->height, c.out->second) << c.w << "x" << c.h;
  }
  for (auto [w, h] : {std::pair{1000u, 200u}, std::pair{500u, 2100u}}) {
    auto refused = retalk_target_size({w, h}, 720);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "VideoRetalk reference video aspect ratio cannot fit 640~2048px bounds without cropping: " +
                  std::to_string(w) + "x" + std::to_string(h));
  }
}

class RetalkSource : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    auto root = workspace_root(*state);
    ASSERT_TRUE(root.ok()) << root.error();
    workspace = *root;
    gate = [this](const fs::path& path) -> Result<fs::path> {
      auto rel = fs::weakly_canonical(path).lexically_relative(fs::weakly_canonical(workspace));
      if (rel.empty() || *rel.begin() == "..") return Error{"outside"};
      return fs::weakly_canonical(path);
    };
  }
  fs::path clip(const std::string& name, const std::string& source) {
    fs::path out = workspace / name;
    ChildProcessRequest request;
    request.argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-t", "0.2", out.string()};
    request.time_limit = std::chrono::seconds(60);
    auto ran = run_child_process(request);
    EXPECT_TRUE(ran.ok() && ran->success()) << (ran.ok() ? ran->stderr_bytes : ran.error());
    return out;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path workspace;
  ReferenceFileGate gate;
};

TEST_F(RetalkSource, AFittingVideoIsUsedInPlaceAndASmallOneIsScaledWithoutSound) {
  clip("fits.mp4", "testsrc=size=1280x720:rate=10");
  auto in_place = prepare_video_retalk_source(*state, Json{{"path", " "}, {"filePath", "fits.mp4"}}, gate);
  ASSERT_TRUE(in_place.ok()) << in_place.error();
  EXPECT_EQ(*in_place, (Json{{"success", true},
                             {"path", (workspace / "fits.mp4").string()},
                             {"normalized", false},
                             {"width", 1280},
                             {"height", 720}}));
  auto scaled = prepare_video_retalk_source(
      *state, Json{{"path", "file://" + (workspace / "fits.mp4").string()}, {"resolution", " FullHD "}}, gate);
  ASSERT_TRUE(scaled.ok()) << scaled.error();
  EXPECT_EQ((*scaled)["normalized"], true);
  EXPECT_EQ((*scaled)["width"], 1920);
  EXPECT_EQ((*scaled)["height"], 1080);
  EXPECT_EQ((*scaled)["sourceWidth"], 1280);
  EXPECT_EQ((*scaled)["targetShortEdge"], 1080);
  fs::path output = (*scaled)["path"].get<std::string>();
  EXPECT_EQ(output.parent_path().filename(), "video-retalk");
  EXPECT_EQ(output.filename().string().rfind("video-retalk-source-", 0), 0u);
  EXPECT_TRUE(fs::is_regular_file(output));
}

TEST_F(RetalkSource, RefusalsAndWebAddresses) {
  Json remote = *prepare_video_retalk_source(*state, Json{{"sourcePath", " https://v.test/a.mp4 "}}, gate);
  EXPECT_EQ(remote,
            (Json{{"success", true}, {"path", "https://v.test/a.mp4"}, {"normalized", false}, {"remote", true}}));
  auto upper = prepare_video_retalk_source(*state, Json{{"path", "HTTPS://v.test/a.mp4"}}, gate);
  ASSERT_FALSE(upper.ok());
  EXPECT_EQ(upper.error().rfind("VideoRetalk reference video does not exist: ", 0), 0u);
  auto none = prepare_video_retalk_source(*state, Json{{"path", 3}}, gate);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "generation:prepare-video-retalk-source requires path");
  clip("tone.m4a", "sine=frequency=440");
  auto audio = prepare_video_retalk_source(*state, Json{{"path", "tone.m4a"}}, gate);
  ASSERT_FALSE(audio.ok());
  EXPECT_EQ(audio.error(), "VideoRetalk reference video has no video stream");
  clip("wide.mp4", "testsrc=size=1000x200:rate=10");
  auto wide = prepare_video_retalk_source(*state, Json{{"path", "wide.mp4"}}, gate);
  ASSERT_FALSE(wide.ok());
  EXPECT_EQ(wide.error(),
            "VideoRetalk reference video aspect ratio cannot fit 640~2048px bounds without cropping: 1000x200");
  // A video outside what the caller may send out is not even measured.
  fs::path outside = env.root() / "outside.mp4";
  fs::copy_file(workspace / "wide.mp4", outside);
  auto refused = prepare_video_retalk_source(*state, Json{{"path", outside.string()}}, gate);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), std::string(kReferenceOutsideWorkspace) + outside.string());
}

TEST_F(RetalkSource, AChildsFloodOfErrorOutputIsCutToItsHeadAndTail) {
  // An ffprobe found on PATH that fails with 50 MB of error output.
  testing::FakeProgram ffprobe(env, "ffprobe",
                               "printf 'FIRST-LINE\\n' >&2\n"
                               "head -c 52428800 /dev/zero | tr '\\0' 'e' >&2\n"
                               "printf '\\nLAST-LINE' >&2\n"
                               "exit 1\n");
  ASSERT_TRUE(write_text_file(workspace / "any.mp4", "not probed").ok());
  auto failed = prepare_video_retalk_source(*state, Json{{"path", "any.mp4"}}, gate);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("failed to inspect VideoRetalk reference video: FIRST-LINE\neee"))
      << failed.error().substr(0, 200);
  EXPECT_NE(failed.error().find("...<truncated:"), std::string::npos);
  EXPECT_LT(failed.error().size(), 8u * 1024);
}

}  // namespace
}  // namespace zarvo
