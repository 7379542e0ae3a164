// Speech and voice clone jobs on a real database: a run that cannot be
// spoken ends visibly through its retry decision; the speech
// sequence readers; a failed clone marks its subject's voice.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_state/store_save.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "media_runtime/voice_services.h"
#include "subjects/subject_library.h"
#include "subjects/subject_mutations.h"
#include "support/fake_provider.h"
#include "media_runtime/saved_library.h"
#include "media_runtime/job_wait.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(SpeechJobs, AnAudioJobThatCannotBeSpokenIsRetriedWithThatText) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::string id = create_media_job(*state, "audio", Json{{"input", "你好"}, {"voiceId", "v"}}).value()["jobId"];
  Json view;
  for (int i = 0; i < 200; ++i) {
    view = load_media_job_view(*open_media_jobs_db(*state).value(), id).value();
    if (!view["attempt"]["lastError"].is_null()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(view["attempt"]["lastError"], "TTS model is not configured; choose a TTS model in Settings first");
  EXPECT_EQ(view["status"], "queued");
  EXPECT_EQ(view["recentEvents"][0]["eventType"], "retry_audio_submit");
  stop_media_runtime(*state);
}

// The speech a completed audio job put in the library is on the disk
// though the background writer waits ten minutes: the job waited for it.
TEST(SpeechJobs, TheSpeechOfACompletedAudioJobIsInTheStoreOnTheDisk) {
  testing::TempEnv env;
  testing::FakeProvider gateway;
  gateway.script({testing::FakeReply::text(std::string("ID3\x01\x02", 5), 200, "audio/mpeg")});
  auto state = testing::make_test_app_state(env, Json::object());
  state->store_writer->quiet_period = state->store_writer->longest_delay = std::chrono::minutes(10);
  Json request{{"input", "你好"},
               {"voiceId", "v"},
               {"model", "speech-02-hd"},
               {"baseUrl", gateway.base_url()},
               {"apiKey", "k-test"}};
  std::string id = create_media_job(*state, "audio", request).value()["jobId"];
  Json view = testing::wait_for_media_job(*state, id, testing::media_job_completed_or_erred);
  ASSERT_EQ(view["status"], "completed") << view.dump();
  std::string asset_id = view["result"]["asset"]["id"];
  EXPECT_EQ(testing::saved_media_asset_count(state->store_path, asset_id), 1u)
      << "the completed speech is not in the saved store";
  stop_media_runtime(*state);
}

TEST(SpeechJobs, SequenceRequestsAreReadSegmentBySegment) {
  struct Refusal {
    Json request;
    std::string error;
  };
  for (const auto& c : std::vector<Refusal>{
           {Json::object(), "voice.speech sequence requires segments"},
           {Json{{"segments", Json::array()}}, "voice.speech sequence requires at least one segment"},
           {Json{{"segments", Json(std::vector<Json>(51, Json{{"input", "x"}}))}},
            "voice.speech sequence supports at most 50 segments"},
           {Json{{"segments", {{{"input", "a"}}, {{"text", "  "}}}}}, "voice.speech sequence segment 2 requires input"},
       }) {
    auto parsed = parse_speech_sequence_segments(c.request);
    ASSERT_FALSE(parsed.ok()) << c.request.dump();
    EXPECT_EQ(parsed.error(), c.error);
  }
  Json request{{"voiceId", "v1"},
               {"title", "旁白"},
               {"speed", 1.2},
               {"voice_setting", {{"vol", 1}, {"pitch", 0}}},
               {"ignored", true}};
  Json segment{{"text", "  第一句  "}, {"speed", 0.9}, {"voice_setting", {{"pitch", 2}}}};
  Json options = parse_tts_options(request, segment, 0).value();
  EXPECT_EQ(options["input"], "第一句");
  EXPECT_EQ(options["voiceId"], "v1");
  EXPECT_EQ(options["speed"], 0.9);
  EXPECT_EQ(options["voice_setting"], (Json{{"vol", 1}, {"pitch", 2}}));
  EXPECT_EQ(options["title"], "旁白 segment 1");
  EXPECT_EQ(options["runtimeBypass"], true);
  EXPECT_FALSE(options.contains("ignored"));
}

TEST(SpeechJobs, AFailedCloneMarksItsSubjectsVoice) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto created = create_subject(*state, Json{{"name", "小明"}, {"voice", {{"voiceId", "old"}, {"status", "ready"}}}});
  ASSERT_TRUE(created.ok()) << created.error();
  std::string id = (*created)["subject"]["id"];
  ASSERT_TRUE(mark_subject_voice_failed(*state, id, "sample too short").ok());
  ASSERT_TRUE(mark_subject_voice_failed(*state, "nobody", "x").ok());
  auto snapshot = snapshot_store_subjects(*state).value();
  ASSERT_EQ(snapshot.subjects.size(), 1u);
  const Json& voice = *snapshot.subjects[0].voice;
  EXPECT_EQ(voice["status"], "failed");
  EXPECT_EQ(voice["lastError"], "sample too short");
  EXPECT_TRUE(voice["voiceId"].is_null());
  EXPECT_TRUE(voice["voice_id"].is_null());
}

}  // namespace
}  // namespace zarvo
