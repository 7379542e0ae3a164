// The media edit action with the real ffmpeg, through the CLI runtime, on
// small generated clips: every operation, what is returned for each output
// kind, the assets recorded, a concat of a clip without sound failing,
// files outside the workspace refused before anything runs, and no staged
// input kept once an edit has ended, whatever way it ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/content_tools.h"
#include "helpers/sidecar_programs.h"
#include "media/media_catalog.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/media_actions.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class MediaEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json::object());
    workspace = *workspace_root(*state);
    make_clip("talk.mp4", true);
    make_clip("silent.mp4", false);
    ChildProcessRequest tone;
    tone.argv = {"ffmpeg",
                 "-v",
                 "error",
                 "-y",
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=330:duration=1",
                 (workspace / "tone.m4a").string()};
    ASSERT_TRUE(run_child_process(tone).value().success());
  }
  void make_clip(const std::string& name, bool sound) {
    ChildProcessRequest request;
    request.argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10:duration=2"};
    if (sound)
      request.argv.insert(request.argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-shortest"});
    request.argv.push_back((workspace / name).string());
    request.time_limit = std::chrono::seconds(60);
    auto ran = run_child_process(request);
    ASSERT_TRUE(ran.ok() && ran->success()) << (ran.ok() ? ran->stderr_bytes : ran.error());
  }
  Result<Json> edit(Json payload) { return run_media_edit(*state, std::nullopt, payload); }
  // The argument lists ffmpeg was started with for one edit's job folder,
  // in the order the steps ran.
  std::vector<std::vector<std::string>> ffmpeg_runs(const std::string& job_dir) {
    return with_store(*state,
                      [&](const AppStore& s) {
                        std::vector<std::vector<std::string>> runs;
                        for (const CliExecutionRecord& e : s.cli_executions)
                          if (e.runtime_id == std::optional<std::string>("media-edit") && e.cwd == job_dir)
                            runs.push_back(e.command);
                        return runs;
                      })
        .value();
  }
  testing::ScopedVariables variables;
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path workspace;
};

TEST_F(MediaEdit, TwoTrimsAreReturnedAsClipsAndAConcatJoinsThem) {
  Json trims = Json::array({{{"type", "trim"}, {"startMs", 500}, {"durationMs", 500}, {"label", "Intro: part 1!"}},
                            {{"type", "mute"}},
                            {{"type", "trim"}, {"durationMs", 700}, {"label", "!!"}}});
  auto clips = edit(Json{{"sourcePath", "talk.mp4"}, {"operations", trims}, {"intentSummary", "剪辑"}});
  ASSERT_TRUE(clips.ok()) << clips.error();
  ASSERT_EQ((*clips)["outputs"].size(), 2u);
  EXPECT_EQ((*clips)["outputKind"], "auto");
  EXPECT_EQ((*clips)["sourcePath"], (workspace / "talk.mp4").string());
  fs::path first = (*clips)["outputs"][0].get<std::string>();
  EXPECT_EQ(first.filename().string().rfind("01-Intro--part-1-1", 0), 0u) << first;
  EXPECT_EQ(fs::path((*clips)["outputs"][1].get<std::string>()).filename().string().rfind("03-trim-", 0), 0u);
  EXPECT_EQ(first.parent_path().parent_path(), *workspace_media_dir(*state) / "edits");
  // Both trims cut from the source, not from the muted file.
  EXPECT_EQ((*clips)["artifacts"][2]["sourcePath"], (workspace / "talk.mp4").string());
  EXPECT_EQ((*clips)["artifacts"][0]["durationMs"], 500);
  EXPECT_EQ((*clips)["assets"][1]["title"], "剪辑 2");
  EXPECT_EQ((*clips)["assets"][1]["provider"], "ffmpeg");
  EXPECT_EQ((*clips)["assets"][1]["id"].get<std::string>().substr(
                (*clips)["assets"][1]["id"].get<std::string>().size() - 2),
            "-2");
  auto stored = snapshot_media_assets(*state);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->size(), 2u);
  EXPECT_TRUE(fs::exists(*workspace_media_dir(*state) / "catalog.json"));

  Json joined_ops = Json::array(
      {{{"type", "trim"}, {"durationMs", 500}}, {{"type", "trim"}, {"startMs", 1000}}, {{"type", "concat"}}});
  auto joined = edit(Json{{"sourcePath", "talk.mp4"}, {"operations", joined_ops}, {"outputKind", "CLIPS"}});
  ASSERT_TRUE(joined.ok()) << joined.error();
  ASSERT_EQ((*joined)["outputs"].size(), 1u);
  EXPECT_EQ((*joined)["artifacts"][2]["type"], "concat");
  EXPECT_EQ((*joined)["artifacts"][2]["inputs"].size(), 2u);
  EXPECT_EQ((*joined)["assets"][0]["title"], "Video edit 1");
}

TEST_F(MediaEdit, EachOperationRunsAndTheLastFileIsReturned) {
  Json ops = Json::array(
      {{{"type", "crop_scale"}, {"width", 200}, {"height", 200}, {"targetWidth", 100}, {"targetHeight", 100}},
       {{"type", "speed"}, {"speed", 2}},
       {{"type", "replace_audio"}, {"audioPath", (workspace / "tone.m4a").string()}}});
  auto done = edit(Json{{"path", "talk.mp4"}, {"operations", ops}, {"output", {{"kind", "final"}}}});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ((*done)["outputKind"], "final");
  ASSERT_EQ((*done)["outputs"].size(), 1u);
  EXPECT_EQ((*done)["artifacts"][1]["speed"], 2.0);
  EXPECT_EQ((*done)["outputs"][0], (*done)["artifacts"][2]["path"]);
  EXPECT_TRUE(fs::is_regular_file((*done)["outputs"][0].get<std::string>()));
}

// Each operation's ffmpeg arguments, after the program path. In the expected
// lists "{J}" stands for the job folder, "{out<k>}" for the output of step k
// and "<encode>" for the encoder options trim, concat and crop_scale share.
TEST_F(MediaEdit, EachOperationStartsFfmpegWithItsArguments) {
  std::string silent = (workspace / "silent.mp4").string();
  struct Case {
    Json operations;
    std::vector<std::vector<std::string>> runs;
  } cases[] = {
      {Json::array({{{"type", "trim"}, {"startMs", 500}, {"durationMs", 700}, {"label", "Intro"}},
                    {{"type", "trim"}, {"start", 1000}},
                    {{"type", "concat"}}}),
       {{"-y", "-ss", "0.500", "-i", "{J}/input-1-talk.mp4", "-t", "0.700", "<encode>", "{out0}"},
        {"-y", "-ss", "1.000", "-i", "{J}/input-2-talk.mp4", "<encode>", "{out1}"},
        {"-y", "-i", "{out0}", "-i", "{out1}", "-filter_complex", "[0:v:0][0:a:0][1:v:0][1:a:0]concat=n=2:v=1:a=1[v][a]",
         "-map", "[v]", "-map", "[a]", "-pix_fmt", "yuv420p", "<encode>", "{out2}"}}},
      {Json::array({{{"type", "crop_scale"},
                     {"width", 200},
                     {"height", 100},
                     {"x", 10},
                     {"y", 20},
                     {"outputWidth", 100},
                     {"outputHeight", 50}},
                    {{"type", "speed"}, {"speed", 2}},
                    {{"type", "mute"}},
                    {{"type", "replace_audio"}, {"audioPath", (workspace / "tone.m4a").string()}}}),
       {{"-y", "-i", "{J}/input-1-talk.mp4", "-vf", "crop=200:100:10:20,scale=100:50", "<encode>", "{out0}"},
        {"-y", "-i", "{out0}", "-filter:v", "setpts=0.500000*PTS", "-an", "-c:v", "libx264", "-movflags", "+faststart",
         "{out1}"},
        {"-y", "-i", "{out1}", "-an", "-c:v", "libx264", "-movflags", "+faststart", "{out2}"},
        {"-y", "-i", "{out2}", "-i", "{J}/input-1-tone.m4a", "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a",
         "aac", "-shortest", "-movflags", "+faststart", "{out3}"}}},
      {Json::array({{{"type", "crop_scale"}, {"targetWidth", 160}, {"targetHeight", 120}},
                    {{"type", "trim"}, {"durationMs", 0}, {"inputPath", silent}},
                    {{"type", "crop_scale"}, {"width", 100}, {"height", 80}, {"targetWidth", 0}, {"targetHeight", 9}},
                    {{"type", "speed"}, {"speed", 0.75}, {"inputPath", silent}}}),
       {{"-y", "-i", "{J}/input-1-talk.mp4", "-vf", "scale=160:120", "<encode>", "{out0}"},
        {"-y", "-i", "{J}/input-1-silent.mp4", "<encode>", "{out1}"},
        {"-y", "-i", "{out1}", "-vf", "crop=100:80:0:0", "<encode>", "{out2}"},
        {"-y", "-i", "{J}/input-2-silent.mp4", "-filter:v", "setpts=1.333333*PTS", "-an", "-c:v", "libx264",
         "-movflags", "+faststart", "{out3}"}}},
  };
  const std::vector<std::string> encode{"-c:v", "libx264", "-preset",   "veryfast",
                                        "-c:a", "aac",     "-movflags", "+faststart"};
  std::string ffmpeg = resolve_ffmpeg_path().value();
  for (const auto& c : cases) {
    auto done = edit(Json{{"sourcePath", "talk.mp4"}, {"operations", c.operations}, {"outputKind", "final"}});
    ASSERT_TRUE(done.ok()) << done.error() << c.operations.dump();
    std::string job = (*done)["outputDir"].get<std::string>();
    std::vector<std::vector<std::string>> expected;
    for (const auto& run : c.runs) {
      std::vector<std::string> argv{ffmpeg};
      for (const std::string& word : run) {
        if (word == "<encode>") {
          argv.insert(argv.end(), encode.begin(), encode.end());
        } else if (word.rfind("{out", 0) == 0) {
          argv.push_back((*done)["artifacts"][std::stoul(word.substr(4))]["path"].get<std::string>());
        } else if (word.rfind("{J}", 0) == 0) {
          argv.push_back(job + word.substr(3));
        } else if (word == "-i") {
          // Each input is read as a self-contained media file.
          argv.insert(argv.end(), {"-protocol_whitelist", "file", "-format_whitelist",
                                   std::string(kSelfContainedMediaFormats), "-i"});
        } else {
          argv.push_back(word);
        }
      }
      expected.push_back(std::move(argv));
    }
    EXPECT_EQ(ffmpeg_runs(job), expected) << c.operations.dump();
  }
}

TEST_F(MediaEdit, RefusalsComeBeforeAnyRunAndAFailedRunEndsTheCall) {
  struct Case {
    Json payload;
    std::string error;
  } cases[] = {
      {Json{{"operations", Json::array({{{"type", "mute"}}})}}, "media.edit requires sourcePath"},
      {Json{{"sourcePath", ""}, {"operations", Json::array()}}, "media.edit requires a non-empty sourcePath"},
      {Json{{"sourcePath", "gone.mp4"}, {"operations", Json::array()}},
       "media.edit source file not found: " + (workspace / "gone.mp4").string()},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", Json::array()}}, "media.edit requires at least one operation"},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", Json::array({{{"type", "Mute"}}})}},
       "unsupported media.edit operation: Mute"},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", Json::array({{{"type", "speed"}, {"speed", 0}}})}},
       "speed must be greater than 0"},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", Json::array({{{"type", "crop_scale"}}})}},
       "crop_scale requires crop or target dimensions"},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", Json::array({{{"type", "replace_audio"}}})}},
       "replace_audio requires audioPath"},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", Json::array({1})}}, "media.edit operation requires type"},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", Json::array({{{"type", "concat"}}})}, {"outputKind", "clips"}},
       "media.edit did not produce output"},
  };
  for (const auto& c : cases) {
    auto result = edit(c.payload);
    ASSERT_FALSE(result.ok()) << c.payload.dump();
    EXPECT_EQ(result.error(), c.error) << c.payload.dump();
  }
  fs::path outside = env.root() / "outside.mp4";
  fs::copy_file(workspace / "talk.mp4", outside);
  auto refused = edit(Json{{"sourcePath", outside.string()}, {"operations", Json::array({{{"type", "mute"}}})}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("reference file is outside the workspace: ", 0), 0u) << refused.error();
  auto elsewhere = edit(Json{{"sourcePath", "talk.mp4"},
                             {"operations", Json::array({{{"type", "mute"}}})},
                             {"outputDirectory", env.root().string()}});
  ASSERT_FALSE(elsewhere.ok());
  auto silent =
      edit(Json{{"sourcePath", "talk.mp4"},
                {"operations", Json::array({{{"type", "concat"},
                                             {"inputPaths", Json::array({(workspace / "talk.mp4").string(),
                                                                         (workspace / "silent.mp4").string()})}}})}});
  ASSERT_FALSE(silent.ok());
  EXPECT_EQ(silent.error().rfind("ffmpeg failed: ", 0), 0u) << silent.error();
  EXPECT_TRUE(snapshot_media_assets(*state)->empty());
}

// What the caller handed in is at fault: a payload the action cannot use is
// invalid input, a file it names that does not exist is not found.
TEST_F(MediaEdit, ABadPayloadIsInvalidInputAndAMissingFileNotFound) {
  auto one = [](Json operation) { return Json::array({std::move(operation)}); };
  std::string gone = (workspace / "gone.mp4").string();
  struct Case {
    Json payload;
    ErrorKind kind;
  } cases[] = {
      {Json{{"operations", one({{"type", "mute"}})}}, ErrorKind::InvalidInput},
      {Json{{"sourcePath", 7}, {"operations", one({{"type", "mute"}})}}, ErrorKind::InvalidInput},
      {Json{{"sourcePath", ""}, {"operations", one({{"type", "mute"}})}}, ErrorKind::InvalidInput},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", Json::object()}}, ErrorKind::InvalidInput},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", one({{"type", " mute"}})}}, ErrorKind::InvalidInput},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", one({{"type", ""}})}}, ErrorKind::InvalidInput},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", one({{"type", "speed"}, {"speed", -1}})}},
       ErrorKind::InvalidInput},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", one({{"type", "crop_scale"}, {"width", 5}})}},
       ErrorKind::InvalidInput},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", one({{"type", "replace_audio"}, {"audioPath", ""}})}},
       ErrorKind::InvalidInput},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", one({{"type", "concat"}})}, {"output", {{"kind", "Clips"}}}},
       ErrorKind::InvalidInput},
      {Json{{"sourcePath", gone}, {"operations", one({{"type", "mute"}})}}, ErrorKind::NotFound},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", one({{"type", "trim"}, {"inputPath", gone}})}},
       ErrorKind::NotFound},
      {Json{{"sourcePath", "talk.mp4"}, {"operations", one({{"type", "replace_audio"}, {"audioPath", gone}})}},
       ErrorKind::NotFound},
  };
  for (const auto& c : cases) {
    auto result = edit(c.payload);
    ASSERT_FALSE(result.ok()) << c.payload.dump();
    EXPECT_EQ(result.error_kind(), c.kind) << c.payload.dump() << ": " << result.error();
  }
  // Outside the folders the caller may reach a source is refused, there or
  // not: the answer tells nothing of the person's files.
  for (bool there : {false, true}) {
    const fs::path outside = env.root() / "else.mp4";
    if (there) testing::write_file(outside, "person's");
    auto elsewhere = edit(Json{{"sourcePath", outside.string()}, {"operations", one({{"type", "mute"}})}});
    EXPECT_EQ(elsewhere.error_kind(), ErrorKind::Refused) << elsewhere.error();
    EXPECT_EQ(elsewhere.error(), std::string(kReferenceOutsideWorkspace) + outside.string());
  }
  EXPECT_TRUE(snapshot_media_assets(*state)->empty());
}

// The names in every job folder of the media folder's "edits" and of the
// given folder: the staged inputs among them, and the others.
struct JobFolderNames {
  std::vector<std::string> staged, others;
};
JobFolderNames job_folder_names(const std::vector<fs::path>& bases) {
  JobFolderNames names;
  for (const fs::path& base : bases) {
    std::error_code ec;
    if (!fs::is_directory(base, ec)) continue;
    for (const auto& job : fs::directory_iterator(base))
      for (const auto& entry : fs::directory_iterator(job.path())) {
        std::string name = job.path().filename().string() + "/" + entry.path().filename().string();
        (entry.path().filename().string().starts_with("input-") ? names.staged : names.others).push_back(name);
      }
  }
  return names;
}

// Each edit copies its inputs into its job folder for ffmpeg; once the edit
// has ended (done, or failed in a run or in a later step's check) no copy is
// left there, and what the steps made stays.
TEST_F(MediaEdit, NoStagedInputIsKeptOnceAnEditHasEnded) {
  const fs::path edits = workspace_media_dir(*state).value() / "edits";
  const fs::path chosen = workspace / "cuts";
  auto done =
      edit(Json{{"sourcePath", "talk.mp4"},
                {"operations",
                 Json::array({{{"type", "mute"}},
                              {{"type", "replace_audio"}, {"audioPath", (workspace / "tone.m4a").string()}}})}});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(fs::is_regular_file((*done)["outputs"][0].get<std::string>()));
  auto into_chosen = edit(
      Json{{"sourcePath", "talk.mp4"}, {"operations", Json::array({{{"type", "mute"}}})}, {"outputDirectory", "cuts"}});
  ASSERT_TRUE(into_chosen.ok()) << into_chosen.error();
  EXPECT_TRUE(fs::is_regular_file((*into_chosen)["outputs"][0].get<std::string>()));
  const Json failing[] = {
      // ffmpeg fails on the second, soundless clip, both copied in.
      Json::array(
          {{{"type", "concat"},
            {"inputPaths", Json::array({(workspace / "talk.mp4").string(), (workspace / "silent.mp4").string()})}}}),
      // The first step runs; the second is refused before its run.
      Json::array({{{"type", "mute"}}, {{"type", "speed"}, {"speed", 0}}}),
  };
  for (const Json& operations : failing) {
    auto failed = edit(Json{{"sourcePath", "talk.mp4"}, {"operations", operations}});
    EXPECT_FALSE(failed.ok()) << operations.dump();
  }
  JobFolderNames names = job_folder_names({edits, chosen});
  EXPECT_TRUE(names.staged.empty()) << ::testing::PrintToString(names.staged);
  // What the steps made stays: the mute of each edit that ran one.
  size_t mutes = std::count_if(names.others.begin(), names.others.end(),
                               [](const std::string& name) { return name.find("-mute-") != std::string::npos; });
  EXPECT_EQ(mutes, 3u) << ::testing::PrintToString(names.others);
  // Nor is a note of their stagings left for the next start.
  const fs::path notes = app_data_dir() / "media-staging";
  EXPECT_TRUE(!fs::exists(notes) || fs::is_empty(notes));
}

// An output folder the caller names: in the workspace, made beneath it (a
// name with ".." refused before anything is made); outside it, one the gate
// admits (the data folder's media) made where it really lies.
TEST_F(MediaEdit, AnOutputFolderIsMadeWhereTheCallerMayWrite) {
  const fs::path data_media = app_data_dir(*state).value() / "media" / "cuts";
  auto outside = edit(Json{{"sourcePath", "talk.mp4"},
                           {"operations", Json::array({{{"type", "mute"}}})},
                           {"outputDirectory", data_media.string()}});
  ASSERT_TRUE(outside.ok()) << outside.error();
  const fs::path output((*outside)["outputs"][0].get<std::string>());
  EXPECT_TRUE(fs::is_regular_file(output));
  EXPECT_EQ(output.parent_path().parent_path(), fs::weakly_canonical(data_media));
  auto climbing = edit(Json{{"sourcePath", "talk.mp4"},
                            {"operations", Json::array({{{"type", "mute"}}})},
                            {"outputDirectory", "cuts/../../elsewhere"}});
  ASSERT_FALSE(climbing.ok());
  EXPECT_EQ(climbing.error_kind(), ErrorKind::InvalidInput) << climbing.error();
  EXPECT_FALSE(fs::exists(workspace / "cuts"));
  EXPECT_FALSE(fs::exists(workspace.parent_path() / "elsewhere"));
}

}  // namespace
}  // namespace zarvo
