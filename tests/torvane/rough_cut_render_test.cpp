// The rough-cut render of a content project's media plan with a fake ffmpeg
// first on PATH: the concat list read back, the checks in front of ffmpeg
// (missing clips, clips outside the workspace or on the network), ffmpeg's
// arguments and failures, and the render's record and artifact.
#include "commands/torvane/rough_cut_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "commands/torvane/media_plan.h"
#include "agent_host/fake_program.h"
#include "helpers/content_tools.h"
#include "records/torvane_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Prints its arguments one a line and the concat list it was handed,
// writes "video" to the output (its last argument) and ends as the test
// asks. It runs confined: what it prints is all the test sees of it.
std::string fake_ffmpeg(const std::string& ending = "exit 0") {
  return "for arg in \"$@\"; do echo \"$arg\"; last=$arg\n"
         "case \"$arg\" in file:*) list=${arg#file:};; esac; done\n"
         "cat \"$list\"; printf 'err' >&2\nprintf video > \"$last\"\n" +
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
  // Nothing ran: no output, nothing half written beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.package), fs::directory_iterator()),
            std::count_if(fs::directory_iterator(home.package), fs::directory_iterator(),
                          [](const fs::directory_entry& e) {
                            return e.path().filename().string().rfind("rough-cut.mp4", 0) != 0;
                          }));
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
  // ffmpeg reads a list written from the clips' descriptors (with the
  // plan's durations), never the list in the package folder, and writes a
  // file made beside the output.
  const std::string told = "-nostdin\n-y\n-protocol_whitelist\nfile\n-f\nconcat\n-format_whitelist\nconcat," +
                           std::string(kSelfContainedMediaFormats) +
                           "\n-i\nfile:/proc/self/fd/5\n-c\ncopy\n-f\nmp4\n/proc/self/fd/6\n"
                           "ffconcat version 1.0\nfile '3'\nduration 2.000\nfile '4'\n";
  EXPECT_EQ(testing::read_file(output), "video");
  EXPECT_EQ((*answer)["ffmpeg"], (Json{{"status", 0}, {"stdout", told}, {"stderr", "err"}}));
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

// A link the agent's commands leave at the cut's name is refused: ffmpeg's
// file is never renamed over it, and what it leads to stays as it was.
TEST(RoughCutRender, ALinkAtTheCutsNameIsRefused) {
  RenderHome home;
  testing::FakeProgram ffmpeg(home.env, "ffmpeg", fake_ffmpeg());
  testing::write_file(home.package / "one.mp4", "clip");
  home.plant(Json::array({Json{{"path", "one.mp4"}}}));
  const fs::path person = home.env.home() / "film.mp4";
  testing::write_file(person, "the person's film");
  fs::create_symlink(person, home.package / "rough-cut.mp4");

  Result<Json> answer = home.render();
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("是一个链接"), std::string::npos) << answer.error();
  EXPECT_TRUE(fs::is_symlink(home.package / "rough-cut.mp4"));
  EXPECT_EQ(testing::read_file(person), "the person's film");
  for (const auto& entry : fs::directory_iterator(home.package))
    EXPECT_EQ(entry.path().filename().string().rfind("rough-cut.mp4.tmp-", 0), std::string::npos) << entry.path();
  EXPECT_TRUE(home.project().artifacts.empty());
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
  // ffmpeg, confined, sees only its descriptors: it says it started by
  // writing to its output file (descriptor 5, after the clip and the list),
  // and waits until the test empties that file.
  testing::FakeProgram ffmpeg(home.env, "ffmpeg",
                              "printf started > /proc/self/fd/5\n"
                              "while [ -s /proc/self/fd/5 ]; do sleep 0.02; done\n" +
                                  fake_ffmpeg());
  auto written = [&]() -> std::optional<fs::path> {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home.package, ec))
      if (entry.path().filename().string().rfind("rough-cut.mp4.tmp-", 0) == 0 &&
          testing::read_file(entry.path()) == "started")
        return entry.path();
    return std::nullopt;
  };
  std::future<Result<Json>> first = std::async(std::launch::async, [&] { return home.render(); });
  std::optional<fs::path> started;
  for (int i = 0; i < 3000 && !(started = written()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool began = started.has_value();
  Result<Json> second = began ? home.render() : Result<Json>(Error{"the first render's ffmpeg never started"});
  if (started) fs::resize_file(*started, 0);
  Result<Json> done = first.get();
  ASSERT_TRUE(began);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "a rough cut of this project is already being rendered");
  ASSERT_TRUE(done) << done.error();
  // Once the first has ended, the project renders again.
  testing::FakeProgram plain(home.env, "ffmpeg", fake_ffmpeg());
  EXPECT_TRUE(home.render());
}

}  // namespace
}  // namespace zarvo
