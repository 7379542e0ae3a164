// Speech and voice clone jobs on a real database: a run that cannot be
// spoken ends visibly through its retry decision; the speech
// sequence readers; a failed clone marks its subject's voice, and a subject's
// clone that fails at once never leaves its voice queued.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_state/settings_keys.h"
#include "app_state/store_save.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "media_runtime/voice_services.h"
#include "subjects/subject_library.h"
#include "subjects/subject_mutations.h"
#include "subjects/subject_voice_clone.h"
#include "voice/voice_provider.h"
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
  auto state =
      testing::make_test_app_state(env, Json{{"voice_endpoint", gateway.base_url()}, {"voice_api_key", "k-test"}});
  state->store_writer->quiet_period = state->store_writer->longest_delay = std::chrono::minutes(10);
  Json request{{"input", "你好"}, {"voiceId", "v"}, {"model", "speech-02-hd"}};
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

// A subject saved with a voice sample and no voice service set up: its clone
// job fails at once, however soon after the subject's save it runs, and the
// subject's voice ends "failed" with the reason, never "queued". Each round
// is a fresh start (its own home and runtime), and the subject's save waits
// until its job has started.
TEST(SpeechJobs, ASubjectsCloneThatFailsAtOnceNeverLeavesItsVoiceQueued) {
  constexpr int kStarts = 40;
  install_subject_voice_clone_services(
      {.configured_models = [](AppState& app) -> Result<ConfiguredVoiceModels> {
         ZARVO_TRY_ASSIGN(VoiceProviderSettings settings, resolve_voice_provider_settings(app, nullptr));
         return ConfiguredVoiceModels{settings.clone_model, settings.tts_model};
       },
       .create_job = [](AppState& app, const std::string& kind, const Json& request) -> Result<Json> {
         // Held until the job runs: its clone is asked for (and fails at
         // once) while the subject's save is still under way.
         ZARVO_TRY_ASSIGN(Json accepted, create_media_job(app, kind, request));
         (void)testing::wait_for_media_job(app, accepted["jobId"], [](const Json& view) {
           for (const auto& event : view["recentEvents"])
             if (event["eventType"] == "voice_clone_request") return true;
           return view["status"] == "failed";
         });
         return accepted;
       }});
  int left_queued = 0;
  for (int round = 0; round < kStarts; ++round) {
    testing::TempEnv env;
    // The official gateway's address alone: no key, no voice service.
    auto state =
        testing::make_test_app_state(env, Json{{settings_key::kOfficialBaseUrl, testing::kLoopbackOfficialBaseUrl}});
    // The runtime runs, as after start-up, and takes the job up at once.
    ASSERT_TRUE(restore_media_runtime(*state).ok());
    auto created =
        create_subject(*state,
                       Json{{"name", "V0"},
                            {"voice", {{"dataUrl", "data:audio/wav;base64,UklGRgAAAAA="}, {"name", "take.wav"}}}});
    ASSERT_TRUE(created.ok()) << created.error();
    std::string subject_id = (*created)["subject"]["id"];
    auto voice_of_subject = [&]() -> Json {
      SubjectLibrarySnapshot snapshot = snapshot_store_subjects(*state).value();
      for (const auto& subject : snapshot.subjects)
        if (subject.id == subject_id && subject.voice) return *subject.voice;
      return Json::object();
    };
    Json voice = voice_of_subject();
    ASSERT_TRUE(voice["jobId"].is_string()) << voice.dump();
    Json job = testing::wait_for_media_job(*state, voice["jobId"], [](const Json& view) {
      return view["status"] == "failed" || view["status"] == "dead_lettered" || view["status"] == "completed";
    });
    ASSERT_EQ(job["status"], "failed") << job.dump();
    state->detached_work.wait_idle();
    voice = voice_of_subject();
    if (voice["status"] != "failed") ++left_queued;
    EXPECT_EQ(voice["status"], "failed") << "start " << round << ": " << voice.dump();
    EXPECT_TRUE(voice["lastError"].is_string() && !voice["lastError"].get<std::string>().empty()) << voice.dump();
    stop_media_runtime(*state);
  }
  install_subject_voice_clone_services({});
  EXPECT_EQ(left_queued, 0) << "of " << kStarts << " starts";
}

}  // namespace
}  // namespace zarvo
