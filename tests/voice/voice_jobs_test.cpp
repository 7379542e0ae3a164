// The voice channels' job answers: the wait time, the shaped speech answer,
// and the channels' roads (a job by default, at once with runtimeBypass).
#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "voice/voice_jobs.h"

namespace zarvo {
namespace {

TEST(VoiceJobs, WaitTime) {
  EXPECT_EQ(voice_job_wait_ms(Json{{"timeoutMs", 0}}), 0);
  EXPECT_EQ(voice_job_wait_ms(Json{{"timeoutMs", 5000}}), 5000);
  for (const Json& bad : {Json(-5), Json(1000.5), Json("100"), Json(nullptr)})
    EXPECT_EQ(voice_job_wait_ms(Json{{"timeoutMs", bad}}), kVoiceJobDefaultWaitMs) << bad.dump();
  EXPECT_EQ(voice_job_wait_ms(Json::object()), kVoiceJobDefaultWaitMs);
}

TEST(VoiceJobs, ShapedSpeechAnswerPointsAtTheLastAudio) {
  Json view{{"jobId", "j1"},
            {"status", "completed"},
            {"artifacts",
             Json::array({{{"kind", "audio_segment"}},
                          {{"kind", "audio"}, {"artifactId", "a1"}, {"absolutePath", "/x/1.mp3"}},
                          {{"kind", "audio_segment"}},
                          {{"kind", "audio"},
                           {"artifactId", "a2"},
                           {"metadata", {{"asset", {{"absolutePath", "/x/2.mp3"}, {"mimeType", "audio/mpeg"}}}}}}})}};
  Json shaped = shape_speech_job_answer(view);
  EXPECT_EQ(shaped["finalAudio"]["artifactId"], "a2");
  EXPECT_EQ(shaped["finalAudio"]["path"], "/x/2.mp3");
  EXPECT_EQ(shaped["finalAudio"]["mimeType"], "audio/mpeg");
  EXPECT_TRUE(shaped["finalAudio"]["previewUrl"].is_null());
  EXPECT_EQ(shaped["segmentCount"], 2);
  EXPECT_EQ(shaped["jobId"], "j1");
  Json no_audio{{"artifacts", Json::array({{{"kind", "audio_segment"}}})}};
  EXPECT_EQ(shape_speech_job_answer(no_audio), no_audio);
  EXPECT_EQ(shape_speech_job_answer(Json{{"artifacts", Json::array()}}), (Json{{"artifacts", Json::array()}}));
}

TEST(VoiceChannels, RoadsAndNames) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl},
                                                      {"voice_endpoint", "//"}});
  // A gateway that cannot be named still lists the built-in voices.
  auto listed = dispatch_ipc_channel(*state, "voice:list", Json::object());
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed.value()["configError"], "voice gateway endpoint is not configured");
  EXPECT_EQ(listed.value()["voices"].size(), 327u);
  auto direct = dispatch_ipc_channel(*state, "voice:speech", Json{{"runtimeBypass", true}, {"input", "你好"}});
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error(), "voice.speech requires voiceId");
  // Another letter case is no voice channel at all.
  auto other = dispatch_ipc_channel(*state, "voice:List", Json::object());
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.error().find("voice:List"), std::string::npos) << other.error();
}

}  // namespace
}  // namespace zarvo
