// A subject's voice object: bindings filed per target model, a failed clone
// that keeps the mappings, which voice id serves a model, and the target TTS
// model of a clone; a subject stored with a sample answers at once and
// queues its clone. Changes are read back from the stored library.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "commands/dispatch.h"
#include "subjects/subject_library.h"
#include "subjects/subject_voice.h"
#include "subjects/subject_voice_clone.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class SubjectVoice : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl}});
    auto created = dispatch_ipc_channel(*state, "subjects:create", Json{{"id", "s1"}, {"name", "主播"}});
    ASSERT_TRUE(created.ok()) << created.error();
  }
  SubjectRecord subject() {
    auto snapshot = snapshot_store_subjects(*state);
    for (const auto& s : snapshot->subjects)
      if (s.id == "s1") return s;
    return {};
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(SubjectVoice, BindingsAreFiledPerModelAndReplacedWhole) {
  ASSERT_TRUE(
      update_subject_voice_binding(
          *state, "s1",
          Json{{"targetTtsModel", "CosyVoice-V3.5-Plus"}, {"voiceId", " "}, {"voice_id", "vid-1"}, {"status", "ready"}})
          .ok());
  Json voice = *subject().voice;
  Json entry = voice["voiceMappings"]["cosyvoice-v3.5-plus"];
  EXPECT_EQ(entry["voiceId"], "vid-1");
  EXPECT_EQ(entry["voice_id"], "vid-1");
  EXPECT_EQ(entry["ttsModel"], "CosyVoice-V3.5-Plus");
  EXPECT_EQ(voice["status"], "ready");
  EXPECT_EQ(subject_voice_id_for_model(subject(), "cosyvoice-v3.5-plus"), "vid-1");
  EXPECT_EQ(subject_voice_id_for_model(subject(), ""), "vid-1");

  ASSERT_TRUE(mark_subject_voice_clone_failed(*state, "s1", "clone broke").ok());
  voice = *subject().voice;
  EXPECT_TRUE(voice["voiceId"].is_null());
  EXPECT_EQ(voice["lastError"], "clone broke");
  EXPECT_EQ(subject_voice_id_for_model(subject(), "CosyVoice-v3.5-plus"), "vid-1");

  ASSERT_TRUE(
      update_subject_voice_binding(*state, "s1", Json{{"targetTtsModel", " cosyvoice-v3.5-plus"}, {"status", "x"}})
          .ok());
  voice = *subject().voice;
  EXPECT_FALSE(voice.contains("lastError"));
  EXPECT_FALSE(voice["voiceMappings"]["cosyvoice-v3.5-plus"].contains("voiceId"));
  EXPECT_FALSE(subject_voice_id_for_model(subject(), "cosyvoice-v3.5-plus"));
  // Nobody has this id: nothing changes, no failure.
  EXPECT_TRUE(update_subject_voice_binding(*state, "nobody", Json{{"voiceId", "v"}}).ok());
}

TEST_F(SubjectVoice, FlatVoiceIdsServeOnlyMatchingOrMinimaxModels) {
  ASSERT_TRUE(update_subject_voice_binding(*state, "s1", Json{{"voiceId", "vid-1"}}).ok());
  EXPECT_EQ(subject_voice_id_for_model(subject(), "speech-02-hd"), "vid-1");
  EXPECT_FALSE(subject_voice_id_for_model(subject(), "cosyvoice-v3.5-plus"));
  EXPECT_TRUE(is_minimax_model(" MiniMax "));
  EXPECT_TRUE(is_minimax_model("speech-"));
  EXPECT_FALSE(is_minimax_model("speechx"));
}

TEST_F(SubjectVoice, AQueuedCloneIsRecordedOnItsSubject) {
  auto queued = dispatch_ipc_channel(
      *state, "voice:clone",
      Json{{"assetId", "s1"}, {"samplePath", " /tmp/a.wav "}, {"sampleFilePath", "/tmp/b.wav"}, {"model", 3}});
  ASSERT_TRUE(queued.ok()) << queued.error();
  ASSERT_TRUE((*queued)["jobId"].is_string()) << *queued;
  Json voice = *subject().voice;
  EXPECT_EQ(voice["jobId"], (*queued)["jobId"]);
  EXPECT_EQ(voice["sampleFilePath"], "/tmp/a.wav");
  EXPECT_EQ(voice["model"], 3);
  EXPECT_TRUE(voice["voiceId"].is_null());
}

// The channel's answer, or nothing when none came within the hang guard (the
// call is left to itself).
std::optional<Result<Json>> answer_within_guard(AppState& state, std::string channel, Json payload) {
  auto answer = std::make_shared<std::promise<Result<Json>>>();
  auto future = answer->get_future();
  std::thread([&state, answer, channel = std::move(channel), payload = std::move(payload)] {
    answer->set_value(dispatch_ipc_channel(state, channel, payload));
  }).detach();
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return std::nullopt;
  return future.get();
}

TEST_F(SubjectVoice, ASubjectWithASampleIsAnsweredAndItsCloneQueued) {
  std::vector<Json> queued;
  std::mutex queued_lock;
  install_subject_voice_clone_services(
      {.configured_models = [](AppState&) -> Result<ConfiguredVoiceModels> {
         return ConfiguredVoiceModels{"cosyvoice-v3.5-plus-voice-clone", "cosyvoice-v3.5-plus"};
       },
       .create_job = [&](AppState&, const std::string&, const Json& request) -> Result<Json> {
         std::lock_guard lock(queued_lock);
         queued.push_back(request);
         return Json{{"success", true}, {"jobId", "job-" + std::to_string(queued.size())}, {"status", "queued"}};
       }});
  struct Change {
    const char* channel;
    Json payload;
    const char* id;
    const char* source;
  };
  const Change changes[] = {
      {"subjects:create",
       Json{{"id", "v1"}, {"name", "V"}, {"voice", {{"dataUrl", "data:audio/wav;base64,AAAA"}, {"name", "take.wav"}}}},
       "v1", "voice"},
      {"subjects:create",
       Json{{"id", "c1"}, {"name", "C"}, {"video", {{"dataUrl", "data:video/mp4;base64,AAAA"}, {"name", "clip.mp4"}}}},
       "c1", "video"},
      {"subjects:update",
       Json{{"id", "s1"}, {"name", "主播"}, {"voice", {{"dataUrl", "data:audio/wav;base64,AAAA"}, {"name", "b.wav"}}}},
       "s1", "voice"},
      {"subjects:update",
       Json{{"id", "c1"}, {"name", "C"}, {"video", {{"dataUrl", "data:video/mp4;base64,AAAA"}, {"name", "d.mp4"}}}},
       "c1", "video"},
      {"subjects:create", Json{{"id", "plain"}, {"name", "P"}}, "plain", nullptr},
  };
  size_t expected_jobs = 0;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.payload.dump());
    auto answer = answer_within_guard(*state, change.channel, change.payload);
    if (!answer) {
      (void)state.release();  // the blocked call still holds it
      FAIL() << change.channel << " did not answer";
    }
    ASSERT_TRUE(answer->ok()) << answer->error();
    EXPECT_EQ((**answer)["success"], true) << **answer;
    EXPECT_EQ((**answer)["subject"]["id"], change.id);
    if (!change.source) continue;
    ++expected_jobs;
    std::lock_guard lock(queued_lock);
    ASSERT_EQ(queued.size(), expected_jobs);
    EXPECT_EQ(queued.back()["ownerAssetId"], change.id);
    EXPECT_EQ(queued.back()["sampleSource"], change.source);
  }
  auto category = answer_within_guard(*state, "subjects:categories:create", Json{{"name", "样片素材"}});
  if (!category) (void)state.release();
  ASSERT_TRUE(category && category->ok());
  EXPECT_EQ((**category)["success"], true) << **category;
  for (const char* id : {"v1", "c1"}) {
    auto snapshot = snapshot_store_subjects(*state);
    ASSERT_TRUE(snapshot.ok());
    for (const auto& s : snapshot->subjects)
      if (s.id == id) {
        EXPECT_EQ((*s.voice)["status"], "queued") << id;
      }
  }
  install_subject_voice_clone_services({});
}

TEST(SubjectVoiceModels, TargetModelOfAClone) {
  EXPECT_EQ(derive_target_tts_model("cosyvoice-v3.5-plus-voice-clone-voice-clone", "x"), "cosyvoice-v3.5-plus");
  EXPECT_EQ(derive_target_tts_model("My-Voice-Clone", "x"), "my");
  EXPECT_EQ(derive_target_tts_model("CosyVoice-clone-x", "x"), "cosyvoice-v3.5-plus");
  EXPECT_EQ(derive_target_tts_model("other", " Speech-02 "), "Speech-02");
  EXPECT_EQ(resolve_clone_target_tts_model(Json{{"targetTtsModel", " "}, {"tts_model", "speech-02"}}, "c", "t"),
            "speech-02");
  EXPECT_EQ(resolve_clone_target_tts_model(Json::object(), "Voice-Clone-X", "voice-clone-x"), "");
  EXPECT_EQ(resolve_clone_target_tts_model(Json::object(), "Voice-X", " voice-x "), "voice-x");
}

}  // namespace
}  // namespace zarvo
