// The rough-cut render of a content project's media plan with a fake ffmpeg
// first on PATH: the concat list read back, the checks in front of ffmpeg
// (missing clips, clips outside the workspace or on the network), ffmpeg's
// arguments and failures, and the render's record and artifact.
#include "commands/torvane/rough_cut_render.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "commands/torvane/media_plan.h"
#include "agent_host/fake_program.h"
#include "records/torvane_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Records its arguments one a line, writes "video" to the output (its last
// argument) and ends as the test asks.
std::string fake_ffmpeg(const std::string& ending = "exit 0") {
  return "for arg in \"$@\"; do echo \"$arg\" >> \"$FAKE_PROGRAM_CALLS\"; last=$arg; done\n"
         "printf 'out' ; printf 'err' >&2\nprintf video > \"$last\"\n" +
         ending + "\n";
}

struct RenderHome {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path root = *workspace_root(*state);
  fs::path package = root / "torvane" / "media-plans" / "p1";

  void plant(Json timeline) {
    TorvaneProjectRecord project;
    project.id = "p1";
    project.goal = "做一条短视频";
    project.updated_at = "1";
    project.metadata = Json{{"mediaPlanRenders", "not a list"},
                            {"orchestrationOutputs",
                             {{{"roleId", "media_agent"},
                               {"artifact", json_compact_text(Json{{"timelinePlan", std::move(timeline)}})}}}}};
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_torvane_state(store).projects = {project};
      return true;
    }));
  }
  TorvaneProjectRecord project() {
    TorvaneProjectRecord found;
    EXPECT_TRUE(visit_store(*state, [&](const AppStore& store) { found = store_torvane_state(store).projects.at(0); }));
    return found;
  }
  Result<Json> render() { return render_media_plan_rough_cut(*state, Json{{"projectId", " p1 "}}); }
};

TEST(RoughCutRender, ConcatLinesReadBack) {
  struct Case {
    std::string line;
    std::optional<std::string> path;
  } cases[] = {
      {"  file 'C:\\\\media\\\\it'\\''s.mp4'  ", "C:\\media\\it's.mp4"},
      {"file ''", std::nullopt},
      {"file '   '", std::nullopt},
      {"duration 2.500", std::nullopt},
      {"ffconcat version 1.0", std::nullopt},
      {"file", std::nullopt},
      {"file ''a.mp4''", "a.mp4"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ffconcat_file_line(c.line), c.path) << c.line;

  // What the export writes reads back as the paths it was given.
  const std::vector<RoughCutEntry> entries = {{"a b.mp4", 1.0}, {"/x/it's \\ 'q'.mp4", std::nullopt}};
  std::vector<std::string> read;
  const std::string text = build_ffconcat_text(entries);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    if (auto path = parse_ffconcat_file_line(text.substr(start, end - start))) read.push_back(*path);
  }
  EXPECT_EQ(read, (std::vector<std::string>{"a b.mp4", "/x/it's \\ 'q'.mp4"}));
}

TEST(RoughCutRender, ChecksInFrontOfFfmpeg) {
  RenderHome home;
  testing::FakeProgram ffmpeg(home.env, "ffmpeg", fake_ffmpeg());

  home.plant(Json::array());
  Result<Json> empty = home.render();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "rough-cut.ffconcat has no media file entries");
  EXPECT_EQ(home.project().metadata["mediaPlanExports"].size(), 1u);

  home.plant(Json::parse(R"([{"path": "gone.mp4"}, {"url": "https://example.invalid/a.mp4"},
                             {"path": "/nowhere/gone.mp4"}])"));
  Result<Json> missing = home.render();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "rough-cut.ffconcat references missing files: gone.mp4, /nowhere/gone.mp4");

  const fs::path outside = home.env.root() / "outside.mp4";
  testing::write_file(outside, "secret");
  testing::write_file(home.package / "inside.mp4", "clip");
  fs::create_symlink(outside, home.package / "link.mp4");
  // ffmpeg would read this one through its "subfile" protocol.
  testing::write_file(home.package / "subfile:clip.mp4", "clip");
  struct Case {
    Json timeline;
    std::string refused;
  } cases[] = {
      {Json::parse(R"([{"path": "inside.mp4"}, {"url": "https://example.invalid/a.mp4"},
                      {"url": "http://127.0.0.1:9/b.mp4"}])"),
       "https://example.invalid/a.mp4, http://127.0.0.1:9/b.mp4"},
      {Json::array({Json{{"path", outside.string()}}}), outside.string()},
      {Json::array({Json{{"path", "link.mp4"}}}), "link.mp4"},
      {Json::array({Json{{"path", "subfile:clip.mp4"}}}), "subfile:clip.mp4"},
      {Json::array({Json{{"path", fs::relative(outside, home.package).string()}}}),
       fs::relative(outside, home.package).string()},
  };
  for (const Case& c : cases) {
    home.plant(c.timeline);
    Result<Json> refused = home.render();
    ASSERT_FALSE(refused) << c.timeline.dump();
    EXPECT_EQ(refused.error(), "rough-cut.ffconcat references files outside the workspace: " + c.refused);
  }
  EXPECT_EQ(ffmpeg.calls(), "");
  EXPECT_TRUE(home.project().artifacts.empty());
  EXPECT_EQ(home.project().metadata["mediaPlanRenders"], "not a list");
}

TEST(RoughCutRender, RendersAndRecords) {
  RenderHome home;
  testing::FakeProgram ffmpeg(home.env, "ffmpeg", fake_ffmpeg());
  testing::write_file(home.package / "one.mp4", "clip");
  testing::write_file(home.root / "media" / "two.mp4", "clip");
  home.plant(Json::array(
      {Json{{"path", "one.mp4"}, {"duration", 2}}, Json{{"path", (home.root / "media" / "two.mp4").string()}}}));

  Result<Json> answer = home.render();
  ASSERT_TRUE(answer) << answer.error();
  const fs::path concat = home.package / "rough-cut.ffconcat";
  const fs::path output = home.package / "rough-cut.mp4";
  EXPECT_EQ(ffmpeg.calls(),
            "-y\n-safe\n0\n-f\nconcat\n-i\n" + concat.string() + "\n-c\ncopy\n" + output.string() + "\n");
  EXPECT_EQ(testing::read_file(output), "video");
  EXPECT_EQ((*answer)["ffmpeg"], (Json{{"status", 0}, {"stdout", "out"}, {"stderr", "err"}}));
  EXPECT_EQ((*answer)["path"], output.string());
  EXPECT_EQ((*answer)["packagePath"], home.package.string());
  EXPECT_EQ((*answer)["inputCount"], 2);
  EXPECT_EQ((*answer)["sizeBytes"], 5);

  const TorvaneProjectRecord project = home.project();
  EXPECT_EQ((*answer)["project"], record_to_value(project));
  const Json& renders = project.metadata["mediaPlanRenders"];
  ASSERT_EQ(renders.size(), 1u);
  EXPECT_EQ(renders[0], (Json{{"path", output.string()},
                              {"packagePath", home.package.string()},
                              {"concatPath", concat.string()},
                              {"inputCount", 2},
                              {"sizeBytes", 5},
                              {"createdAt", project.updated_at},
                              {"renderer", "ffmpeg.concat.copy"}}));
  ASSERT_EQ(project.artifacts.size(), 1u);
  EXPECT_EQ(project.artifacts[0], (Json{{"artifactType", "torvane-rough-cut"},
                                        {"title", "Torvane Rough Cut"},
                                        {"path", output.string()},
                                        {"payload", renders[0]},
                                        {"createdAt", project.updated_at}}));
  EXPECT_EQ(project.metadata["mediaPlanExports"].size(), 1u);
}

TEST(RoughCutRender, FfmpegFailuresAndTimeLimit) {
  RenderHome home;
  testing::write_file(home.package / "one.mp4", "clip");
  home.plant(Json::array({Json{{"path", "one.mp4"}}}));
  {
    testing::FakeProgram ffmpeg(
        home.env, "ffmpeg", "printf '  \\n'; head -c 5000 /dev/zero | tr '\\0' 'e' >&2; printf '  \\n' >&2; exit 1");
    Result<Json> failed = home.render();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "ffmpeg rough cut render failed: " + std::string(1200, 'e'));
  }
  {
    testing::FakeProgram ffmpeg(home.env, "ffmpeg", "head -c 1100000 /dev/zero | tr '\\0' 'x' >&2; exec sleep 30");
    Result<Json> chatty = home.render();
    ASSERT_FALSE(chatty);
    EXPECT_EQ(chatty.error(), "ffmpeg rough cut render failed: its output passed 1 MiB");
  }
  {
    testing::ScopedVariables knobs;
    knobs.set("ZARVO_ROUGH_CUT_TIME_LIMIT_MS", "300");
    testing::FakeProgram ffmpeg(home.env, "ffmpeg", "exec sleep 30");
    Result<Json> slow = home.render();
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error(), "ffmpeg rough cut render timed out after 1800 s");
  }
  EXPECT_TRUE(home.project().artifacts.empty());
}

TEST(RoughCutRender, OneRenderOfAProjectAtATime) {
  RenderHome home;
  testing::write_file(home.package / "one.mp4", "clip");
  home.plant(Json::array({Json{{"path", "one.mp4"}}}));
  const fs::path started = home.env.root() / "started";
  const fs::path go = home.env.root() / "go";
  testing::FakeProgram ffmpeg(home.env, "ffmpeg",
                              "touch '" + started.string() + "'\nwhile [ ! -f '" + go.string() +
                                  "' ]; do sleep 0.02; done\n" + fake_ffmpeg());
  std::future<Result<Json>> first = std::async(std::launch::async, [&] { return home.render(); });
  for (int i = 0; i < 3000 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool began = fs::exists(started);
  Result<Json> second = began ? home.render() : Result<Json>(Error{"the first render's ffmpeg never started"});
  testing::write_file(go, "");
  Result<Json> done = first.get();
  ASSERT_TRUE(began);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "a rough cut of this project is already being rendered");
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(home.render());
}

}  // namespace
}  // namespace zarvo
