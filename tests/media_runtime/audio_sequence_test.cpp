// Speech sequences with a test synthesizer whose segments are real audio
// made by ffmpeg: pauses become silences, the merge's length is the sum, the
// final file is one media asset; a merge ffmpeg cannot do fails with its text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "helpers/child_process.h"
#include "media/media_catalog.h"
#include "media_runtime/audio_sequence_merge.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "media_runtime/voice_services.h"
#include "media_runtime/job_wait.h"
#include "media_runtime/saved_library.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

bool make_tone(const fs::path& path, double seconds) {
  ChildProcessRequest request;
  request.argv = {"ffmpeg",
                  "-y",
                  "-hide_banner",
                  "-loglevel",
                  "error",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=440:sample_rate=44100",
                  "-t",
                  std::to_string(seconds),
                  "-ac",
                  "1",
                  "-c:a",
                  "pcm_s16le",
                  path.string()};
  request.time_limit = std::chrono::seconds(60);
  auto ran = run_child_process(request);
  return ran.ok() && ran->success();
}

double duration_of(const fs::path& path) {
  ChildProcessRequest request;
  request.argv = {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path.string()};
  request.time_limit = std::chrono::seconds(30);
  auto ran = run_child_process(request);
  return ran.ok() && ran->success() ? std::atof(ran->stdout_bytes.c_str()) : -1;
}

class AudioSequences : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    // The synthesizer writes into the workspace, as the speech tasks do.
    segments = *workspace_media_dir(*state) / "segments";
    fs::create_directories(segments);
    install_speech_synthesizer([this](AppState&, const Json& request, bool, std::string_view) -> Result<Json> {
      fs::path file = segments / ("segment-" + std::to_string(++made) + ".wav");
      if (!make_tone(file, 0.5)) return Error{"tone not made"};
      asked.push_back(request);
      if (while_speaking) while_speaking();
      return Json{{"success", true},
                  {"path", file.string()},
                  {"relativePath", "segments/" + file.filename().string()},
                  {"asset", {{"mimeType", "audio/wav"}}}};
    });
  }
  void TearDown() override {
    install_speech_synthesizer({});
    stop_media_runtime(*state);
  }
  Json wait_for_end(const std::string& id) {
    return testing::wait_for_media_job(*state, id, [](const Json& view) {
      std::string status = view["status"];
      return status == "failed" || status == "dead_lettered" || testing::media_job_completed_or_erred(view);
    });
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path segments;
  int made = 0;
  std::vector<Json> asked;
  // What else happens in the workspace while a segment is spoken.
  std::function<void()> while_speaking;
};

TEST_F(AudioSequences, SegmentsAndPausesAreJoinedIntoOneAsset) {
  Json request{{"title", "旁白"},
               {"voice", "v1"},
               {"responseFormat", " WAV "},
               {"segments",
                {{{"input", "第一句"}, {"pauseAfterSeconds", "0.25"}},
                 {{"input", "第二句"}, {"pause_before", 0}},
                 {{"text", "第三句"}, {"silenceBeforeSeconds", 0.25}}}}};
  std::string id = create_media_job(*state, "audio_sequence", request).value()["jobId"];
  Json done = wait_for_end(id);
  ASSERT_EQ(done["status"], "completed") << done.dump();
  EXPECT_EQ(done["result"]["progress"]["completedSegments"], 3);
  EXPECT_EQ(done["result"]["voiceId"], "v1");
  std::string path = done["result"]["path"];
  EXPECT_TRUE(path.ends_with("generated/tts/" + id + "-sequence.wav")) << path;
  EXPECT_NEAR(duration_of(path), 0.5 * 3 + 0.25 * 2, 0.05);
  int segment_rows = 0, audio_rows = 0;
  for (const auto& artifact : done["artifacts"]) {
    segment_rows += artifact["kind"] == "audio_segment";
    audio_rows += artifact["kind"] == "audio";
  }
  EXPECT_EQ(segment_rows, 3);
  EXPECT_EQ(audio_rows, 1);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2]["input"], "第三句");
  EXPECT_EQ(asked[0]["runtimeBypass"], true);
  auto assets = snapshot_media_assets(*state).value();
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].provider_template, "tts.sequence");
  EXPECT_EQ(assets[0].source_link, "voice:v1");
}

// With the background writer waiting ten minutes, the joined asset of a
// completed sequence is on the disk all the same: the job waited for it.
TEST_F(AudioSequences, TheAssetOfACompletedSequenceIsInTheStoreOnTheDisk) {
  state->store_writer->quiet_period = state->store_writer->longest_delay = std::chrono::minutes(10);
  Json request{{"voice", "v1"}, {"segments", {{{"input", "第一句"}}, {{"input", "第二句"}}}}};
  std::string id = create_media_job(*state, "audio_sequence", request).value()["jobId"];
  Json done = wait_for_end(id);
  ASSERT_EQ(done["status"], "completed") << done.dump();
  std::string asset_id = done["result"]["asset"]["id"];
  EXPECT_EQ(testing::saved_media_asset_count(state->store_path, asset_id), 1u)
      << "the completed sequence is not in the saved store";
}

// The agent's commands put a link in place of the sequences' work folder
// while the job speaks its segments (after the job's start cleared its work
// folder): the pause and the merge that follow are refused with the link's
// reason, and nothing is made where the link leads.
TEST_F(AudioSequences, ALinkPlantedInPlaceOfTheWorkFolderMeanwhileIsRefused) {
  const fs::path person = env.home() / "Private";
  testing::write_file(person / "mark.txt", "the person's own file");
  const fs::path work = *workspace_root(*state) / ".zarvo" / "media-runtime" / "audio-sequences";
  while_speaking = [&] {
    fs::remove_all(work);
    fs::create_directories(work.parent_path());
    fs::create_directory_symlink(person, work);
  };
  for (const Json& segment : {Json{{"input", "一"}, {"pauseAfterSeconds", 0.25}}, Json{{"input", "二"}}}) {
    SCOPED_TRACE(segment.dump());
    Json request{{"voice", "v1"}, {"responseFormat", "wav"}, {"segments", Json::array({segment, segment})}};
    std::string id = create_media_job(*state, "audio_sequence", request).value()["jobId"];
    Json view = wait_for_end(id);
    EXPECT_NE(view["status"], "completed") << view.dump();
    EXPECT_NE(view["attempt"]["lastError"].dump().find("是一个链接"), std::string::npos) << view.dump();
    std::vector<std::string> there;
    for (const auto& entry : fs::directory_iterator(person)) there.push_back(entry.path().filename().string());
    EXPECT_EQ(there, std::vector<std::string>{"mark.txt"});
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work)));
    ASSERT_TRUE(cancel_media_job(*state, id).ok());
  }
}

TEST_F(AudioSequences, APauseOverTenSecondsFailsTheAttempt) {
  Json request{{"segments", {{{"input", "一"}, {"pauseAfterSeconds", 10.5}}}}};
  std::string id = create_media_job(*state, "audio_sequence", request).value()["jobId"];
  Json view = wait_for_end(id);
  EXPECT_EQ(view["attempt"]["lastError"], "audio sequence boundary pause must be <= 10 seconds");
  EXPECT_TRUE(view["artifacts"].empty());
}

TEST_F(AudioSequences, AMergeFfmpegCannotDoFailsWithItsTextAndLeavesNoFile) {
  fs::path not_audio = env.root() / "not-audio.wav";
  testing::write_file(not_audio, "this is no audio at all");
  auto merged = merge_audio_sequence(*state, "media-job-1", {not_audio}, "wav");
  ASSERT_FALSE(merged.ok());
  EXPECT_TRUE(merged.error().starts_with("audio sequence merge failed")) << merged.error();
  auto paths = speech_sequence_output_paths(*state, "media-job-1", "wav").value();
  EXPECT_FALSE(fs::exists(paths.second));
  EXPECT_TRUE(fs::is_empty(paths.second.parent_path()));
  EXPECT_EQ(merge_audio_sequence(*state, "media-job-1", {}, "wav").error(),
            "audio sequence has no generated segments to merge");
}

}  // namespace
}  // namespace zarvo
