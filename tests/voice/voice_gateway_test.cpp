// Speech and cloning against a fake voice gateway on 127.0.0.1: the file,
// the asset and the body of a speech; a clone from a converted video sample
// with its form and its binding on the subject; the sample-key form, a stale
// clone deleted again; refusals that send nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/child_process.h"
#include "subjects/subject_voice_clone.h"
#include "media_runtime/voice_services.h"
#include "subjects/subject_library.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

constexpr char kCloneModel[] = "cosyvoice-v3.5-plus-voice-clone";
constexpr char kTtsModel[] = "cosyvoice-v3.5-plus";

struct Gateway {
  testing::TempEnv env;
  FakeProvider fake;
  std::unique_ptr<AppState> state =
      testing::make_test_app_state(env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl},
                                             {"voice_endpoint", fake.base_url()},
                                             {"voice_api_key", "k-test"},
                                             {"voice_clone_model", kCloneModel},
                                             {"voice_tts_model", kTtsModel}});

  fs::path root() const { return workspace_root(*state).value(); }
  void add_subject(const std::string& id, Json voice = nullptr) {
    SubjectRecord subject;
    subject.id = id;
    subject.name = "小林";
    if (!voice.is_null()) subject.voice = voice;
    ASSERT_TRUE(replace_store_subjects(*state, {}, {subject}).ok());
  }
  std::optional<Json> subject_voice(const std::string& id) const {
    auto snapshot = snapshot_store_subjects(*state).value();
    for (const auto& subject : snapshot.subjects)
      if (subject.id == id) return subject.voice;
    return std::nullopt;
  }
};

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VoiceSpeech, AudioBecomesAFileAndTheNewestAsset) {
  Gateway g;
  g.fake.script({FakeReply::text(std::string("ID3\x01\x02", 5), 200, "audio/mpeg")});
  Json request = Json{{"text", "  你好，世界  "},
                      {"voiceId", "male-qn-qingse"},
                      {"model", " speech-02-hd "},
                      {"format", "wav"},
                      {"speed", 1}};
  Json answer = synthesize_speech(*g.state, request, true, "tts").value();
  fs::path file = answer["path"].get<std::string>();
  EXPECT_EQ(file.extension(), ".mp3");
  EXPECT_EQ(file_bytes(file), std::string("ID3\x01\x02", 5));
  EXPECT_EQ(answer["relativePath"], "generated/tts/" + file.filename().string());
  EXPECT_EQ(answer["asset"]["sourceLink"], "voice:male-qn-qingse");
  EXPECT_EQ(answer["asset"]["title"], "你好，世界");
  EXPECT_EQ(answer["asset"]["createdAt"], answer["asset"]["updatedAt"]);
  EXPECT_NE(answer["asset"]["createdAt"].get<std::string>().find('T'), std::string::npos);
  EXPECT_EQ(answer["asset"]["exists"], true);

  auto sent = g.fake.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/v1/audio/speech");
  EXPECT_EQ(sent[0].header("authorization"), "Bearer k-test");
  Json body = sent[0].json();
  EXPECT_EQ(body["model"], "speech-02-hd");
  EXPECT_EQ(body["input"], "你好，世界");
  EXPECT_EQ(body["response_format"], "wav");
  EXPECT_EQ(body["speed"].dump(), "1.0");

  auto first = with_store(*g.state, [](const AppStore& store) { return store.media_assets.front().id; }).value();
  EXPECT_EQ(first, answer["asset"]["id"]);
  fs::path catalog = workspace_media_dir(*g.state).value() / "catalog.json";
  EXPECT_NE(file_bytes(catalog).find(answer["asset"]["id"].get<std::string>()), std::string::npos);

  // Without recording, the store keeps what it had and the file is still written.
  Json again = synthesize_speech(*g.state, request, false, "tts.segment").value();
  EXPECT_NE(again["path"], answer["path"]);
  auto count = with_store(*g.state, [](const AppStore& store) { return store.media_assets.size(); }).value();
  EXPECT_EQ(count, 1u);
}

TEST(VoiceSpeech, GatewayFailuresAndRefusals) {
  Gateway g;
  g.fake.script({FakeReply::text("no key", 401)});
  auto refused = synthesize_speech(*g.state, Json{{"input", "hi"}, {"voiceId", "v"}, {"model", "m"}}, true, "tts");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "voice speech failed with HTTP 401 Unauthorized: no key");
  EXPECT_FALSE(fs::exists(workspace_media_dir(*g.state).value() / "generated" / "tts") &&
               !fs::is_empty(workspace_media_dir(*g.state).value() / "generated" / "tts"));
  size_t before = g.fake.request_count();
  struct Case {
    Json request;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {Json{{"voiceId", "v"}}, "voice.speech requires input"},
           {Json{{"input", "hi"}}, "voice.speech requires voiceId"},
           {Json{{"input", "hi"}, {"voiceId", "male-qn-qingse"}, {"model", kTtsModel}},
            "cosyvoice-v3.5-plus 不支持系统音色，请选择已复刻到 CosyVoice 的音色"},
           {Json{{"input", "hi"}, {"voiceId", "v"}, {"model", "speech-02"}, {"targetTtsModel", "other"}},
            "音色 v 绑定到 TTS 模型 other，不能用于当前模型 speech-02"},
           {Json{{"input", "hi"}, {"voiceId", "v"}, {"model", "speech-02"}, {"pitch", 20}},
            "voice.speech pitch must be between -12 and 12"},
       }) {
    auto result = synthesize_speech(*g.state, c.request, true, "tts");
    ASSERT_FALSE(result.ok()) << c.request.dump();
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(g.fake.request_count(), before);
}

TEST(VoiceSpeech, ASubjectVoiceWithoutCosyVoiceMappingIsRefused) {
  Gateway g;
  g.add_subject("s1", Json{{"voiceId", "vid-1"}});
  auto refused = synthesize_speech(*g.state, Json{{"input", "hi"}, {"voiceId", "vid-1"}}, true, "tts");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "当前角色音色没有 CosyVoice 映射，请先用 cosyvoice-v3.5-plus-voice-clone 复刻");
  g.add_subject("s1", Json{{"voiceMappings", {{"speech-02", {{"voice_id", "vid-2"}, {"ttsModel", "Speech-02"}}}}}});
  g.fake.script({FakeReply::text("RIFF", 200, "audio/wav")});
  // The voice's own model comes from its mapping when the request names none.
  Json spoken = synthesize_speech(*g.state, Json{{"input", "hi"}, {"voiceId", "vid-2"}}, false, "tts").value();
  EXPECT_EQ(spoken["asset"]["model"], "Speech-02");
  auto other = synthesize_speech(*g.state, Json{{"input", "hi"}, {"voiceId", "vid-2"}, {"model", "m2"}}, false, "tts");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "音色 vid-2 不属于当前 TTS 模型 m2，请切换模型或重新选择音色");
}

TEST(VoiceClone, AVideoSampleIsConvertedSentAndBound) {
  Gateway g;
  g.add_subject("s1");
  fs::path folder = ensure_subjects_dir(*g.state).value() / "s1";
  fs::create_directories(folder);
  fs::path video = folder / "talk.mov";
  auto made = run_child_process({.argv = {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "sine=frequency=440:duration=1", "-c:a", "aac", video.string()},
                                 .time_limit = std::chrono::seconds(60)});
  ASSERT_TRUE(made.ok() && made->success()) << (made.ok() ? made->stderr_bytes : made.error());
  g.fake.script({FakeReply::json(Json{{"data", {{"voiceId", " vid-9 "}}}})});
  Json answer =
      clone_voice(*g.state, Json{{"subjectId", "s1"}, {"samplePath", "talk.mov"}, {"language", "zh"}}).value();
  EXPECT_EQ(answer["voice"]["voiceId"], "vid-9");
  EXPECT_EQ(answer["voice"]["name"], "talk");
  EXPECT_EQ(answer["voice"]["status"], "ready");
  EXPECT_TRUE(answer["voice"]["language"].is_null());
  EXPECT_EQ(answer["voice"]["provider"], "cosyvoice");
  EXPECT_EQ(answer["samplePath"], fs::weakly_canonical(video).string());
  auto sent = g.fake.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/v1/audio/voices/clone");
  const auto* file = sent[0].part("file");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->file_name.rfind("zarvo-", 0), 0u);
  EXPECT_NE(file->file_name.find("-voice-clone.wav"), std::string::npos);
  EXPECT_EQ(file->content_type, "audio/wav");
  EXPECT_EQ(file->content.rfind("RIFF", 0), 0u);
  ASSERT_NE(sent[0].part("name"), nullptr);
  EXPECT_EQ(sent[0].part("name")->content, "talk");
  EXPECT_EQ(sent[0].part("language")->content, "zh");
  EXPECT_EQ(sent[0].part("model")->content, kCloneModel);
  EXPECT_EQ(sent[0].part("target_tts_model")->content, kTtsModel);
  // The converted file lived in a private folder that is gone again.
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_EQ(entry.path().filename().string().find("zarvo-voice-clone-"), std::string::npos) << entry.path();

  Json voice = g.subject_voice("s1").value();
  EXPECT_EQ(voice["voiceMappings"]["cosyvoice-v3.5-plus"]["voiceId"], "vid-9");
  EXPECT_EQ(voice["voiceId"], "vid-9");
}

TEST(VoiceClone, SampleKeyFormAndAStaleJob) {
  Gateway g;
  g.add_subject("s1", Json{{"status", "queued"}, {"jobId", "job-new"}});
  g.fake.script({FakeReply::json(Json{{"voice_id", "vid-old-job"}, {"created_at", 0}}), FakeReply::text("", 204)});
  Json answer = clone_voice(*g.state, Json{{"ownerAssetId", "s1"},
                                           {"sampleFileKey", "key-1"},
                                           {"samplePath", "missing.wav"},
                                           {"name", "声音"},
                                           {"jobId", "job-old"}})
                    .value();
  EXPECT_EQ(answer["stale"], true);
  EXPECT_EQ(answer["sampleFileKey"], "key-1");
  EXPECT_EQ(answer["voice"]["createdAt"], 0);
  auto sent = g.fake.requests();
  ASSERT_EQ(sent.size(), 2u);
  Json body = sent[0].json();
  EXPECT_EQ(
      body,
      (Json{{"sample_file_key", "key-1"}, {"name", "声音"}, {"model", kCloneModel}, {"target_tts_model", kTtsModel}}));
  EXPECT_EQ(sent[1].method, "DELETE");
  EXPECT_EQ(sent[1].path, "/v1/audio/voices/vid-old-job");
  // Nothing was recorded for the stale clone.
  EXPECT_EQ(g.subject_voice("s1").value()["jobId"], "job-new");
  EXPECT_FALSE(g.subject_voice("s1").value().contains("voiceMappings"));
}

TEST(VoiceClone, RefusalsSendNothing) {
  Gateway g;
  fs::path outside = g.env.root() / "outside.wav";
  std::ofstream(outside) << "RIFF";
  g.fake.script({FakeReply::text("boom", 500)});
  struct Case {
    Json payload;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {Json{{"samplePath", 5}}, "voice.clone requires samplePath"},
           {Json{{"samplePath", "notes.txt"}},
            "声音复刻样本格式不支持：notes.txt。请使用带音轨的视频或 mp3、wav、m4a 文件。"},
           {Json{{"samplePath", outside.string()}}, "reference file is outside the workspace: " + outside.string()},
           {Json{{"samplePath", "a.wav"}, {"ownerAssetId", "../x"}}, "reference file is outside the workspace: a.wav"},
       }) {
    auto result = clone_voice(*g.state, c.payload);
    ASSERT_FALSE(result.ok()) << c.payload.dump();
    EXPECT_EQ(result.error(), c.error);
  }
  auto missing = clone_voice(*g.state, Json{{"samplePath", "voice.wav"}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "文件不存在: " + (g.root() / "voice.wav").string());
  // A gateway configured without a key is asked nothing.
  testing::TempEnv keyless_env;
  auto keyless_state =
      testing::make_test_app_state(keyless_env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl},
                                                     {"voice_endpoint", g.fake.base_url()},
                                                     {"voice_clone_model", kCloneModel},
                                                     {"voice_tts_model", kTtsModel}});
  auto keyless = clone_voice(*keyless_state, Json{{"samplePath", "x.wav"}});
  ASSERT_FALSE(keyless.ok());
  EXPECT_EQ(keyless.error(), "voice clone requires an API key");
  EXPECT_EQ(g.fake.request_count(), 0u);

  std::ofstream(g.root() / "ok.wav") << "RIFF";
  auto upstream = clone_voice(*g.state, Json{{"samplePath", "ok.wav"}});
  ASSERT_FALSE(upstream.ok());
  EXPECT_EQ(upstream.error(), "voice clone failed with HTTP 500 Internal Server Error: boom");
}

// Settings missing both voice models name both at once, so one trip to
// 设置 is enough; one missing names that one.
TEST(VoiceClone, MissingModelsAreNamedTogether) {
  struct Case {
    Json settings;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {Json::object(),
            "voice clone models are not configured; choose a TTS model and a voice clone model in Settings first"},
           {Json{{"voice_clone_model", kCloneModel}},
            "voice clone target TTS model is not configured; choose a TTS model in Settings first"},
       }) {
    testing::TempEnv env;
    FakeProvider fake;
    Json settings = c.settings;
    settings["zarvo_official_base_url"] = testing::kLoopbackOfficialBaseUrl;
    settings["voice_endpoint"] = fake.base_url();
    settings["voice_api_key"] = "k-test";
    auto state = testing::make_test_app_state(env, settings);
    auto result = clone_voice(*state, Json{{"samplePath", "x.wav"}});
    ASSERT_FALSE(result.ok()) << c.settings.dump();
    EXPECT_EQ(result.error(), c.error) << c.settings.dump();
    EXPECT_EQ(fake.request_count(), 0u);
  }
}

TEST(SubjectVoiceClone, QueuesAJobForASubjectWithASample) {
  Gateway g;
  std::vector<Json> queued;
  install_subject_voice_clone_services(
      {.configured_models = [](AppState&) -> Result<ConfiguredVoiceModels> {
         return ConfiguredVoiceModels{kCloneModel, kTtsModel};
       },
       .create_job = [&](AppState&, const std::string& kind, const Json& request) -> Result<Json> {
         EXPECT_EQ(kind, "voice_clone");
         queued.push_back(request);
         if (request["name"] == "坏") return Error{"db is gone"};
         return Json{{"success", true}, {"jobId", "job-1"}, {"status", "queued"}};
       }});
  SubjectRecord subject;
  subject.id = "s1";
  subject.name = "小林";
  subject.voice_path = "voice.mp3";
  subject.video_path = "clip.mp4";
  subject.voice = Json{{"status", " failed "}, {"language", " zh "}};
  ASSERT_TRUE(replace_store_subjects(*g.state, {}, {subject}).ok());
  ASSERT_TRUE(start_subject_voice_clone(*g.state, subject).ok());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0], (Json{{"ownerAssetId", "s1"},
                             {"samplePath", "voice.mp3"},
                             {"sampleSource", "voice"},
                             {"name", "小林"},
                             {"writeBack", true},
                             {"model", kCloneModel},
                             {"targetTtsModel", kTtsModel},
                             {"target_tts_model", kTtsModel},
                             {"language", "zh"}}));
  Json voice = g.subject_voice("s1").value();
  EXPECT_EQ(voice["status"], "queued");
  EXPECT_EQ(voice["jobId"], "job-1");
  EXPECT_EQ(voice["sampleFilePath"], "voice.mp3");

  SubjectRecord ready = subject;
  ready.voice = Json{{"status", "ready"}};
  ASSERT_TRUE(start_subject_voice_clone(*g.state, ready).ok());
  SubjectRecord none = subject;
  none.voice_path.reset();
  none.video_path.reset();
  ASSERT_TRUE(start_subject_voice_clone(*g.state, none).ok());
  EXPECT_EQ(queued.size(), 1u);

  SubjectRecord broken = subject;
  broken.name = "坏";
  broken.voice_path.reset();
  ASSERT_TRUE(start_subject_voice_clone(*g.state, broken).ok());
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[1]["sampleSource"], "video");
  voice = g.subject_voice("s1").value();
  EXPECT_EQ(voice["status"], "failed");
  EXPECT_EQ(voice["lastError"], "db is gone");
  install_subject_voice_clone_services({});
}

}  // namespace
}  // namespace zarvo
