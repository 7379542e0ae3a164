// Voice input: "chat:transcribe-audio" against the fake official service's
// "/audio/transcriptions" (the form's fields and file bytes as received), its
// replies, the temporary file, and the transcription client's answer reading
// and retries.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/dispatch.h"
#include "helpers/owned_fd.h"
#include "helpers/text_encodings.h"
#include "media_providers/transcription_client.h"
#include "support/fake_official.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeOfficial;
using testing::TranscriptionReply;

class Voice : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl},
                                                   {"transcription_endpoint", service.api_root() + "/"},
                                                   {"transcription_model", "whisper-1"},
                                                   {"transcription_key", " sk-voice "}});
  }
  Json transcribe(const Json& payload) {
    auto result = dispatch_ipc_channel(*state, "chat:transcribe-audio", payload);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? *result : Json();
  }
  size_t tmp_files() {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(env.app_data() / "tmp", ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
  FakeOfficial service;
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(Voice, SendsTheRecordingAsAFormAndAnswersTheText) {
  service.script_transcriptions({TranscriptionReply{200, R"({"text":"  你好，世界  "})"}});
  Json reply = transcribe(Json{{"audioBase64", "data:audio/webm;base64," + encode_base64("RIFF-audio")},
                               {"mimeType", "audio/ogg"},
                               {"fileName", "../../x/clip.ogg"}});
  EXPECT_EQ(reply, (Json{{"success", true}, {"text", "你好，世界"}}));
  auto calls = service.transcription_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fields.at("model"), "whisper-1");
  EXPECT_EQ(calls[0].file_bytes, "RIFF-audio");
  EXPECT_EQ(calls[0].file_type, "audio/ogg");
  EXPECT_EQ(calls[0].file_name, "clip.ogg");
  EXPECT_EQ(tmp_files(), 0u);
}

TEST_F(Voice, UnpaddedBase64AndDefaults) {
  std::string unpadded = encode_base64("ab");
  while (unpadded.ends_with("=")) unpadded.pop_back();
  EXPECT_TRUE(transcribe(Json{{"audioBase64", unpadded}, {"fileName", ".."}})["success"].get<bool>());
  auto calls = service.transcription_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file_bytes, "ab");
  EXPECT_EQ(calls[0].file_type, "audio/webm");
  EXPECT_TRUE(calls[0].file_name.starts_with("chat-audio-")) << calls[0].file_name;
}

TEST_F(Voice, RefusalsAreAnsweredInBand) {
  EXPECT_EQ(transcribe(Json{{"audioBase64", "   "}}), (Json{{"success", false}, {"error", "缺少音频内容"}}));
  service.script_transcriptions({TranscriptionReply{400, "bad audio"}});
  Json refused = transcribe(Json{{"audioBase64", encode_base64("abc")}, {"mimeType", "audio/wav"}});
  EXPECT_EQ(refused["reason"], "transcription_unavailable");
  EXPECT_EQ(refused["error"], "音频已接收，但当前转写接口不可用");
  EXPECT_EQ(refused["diagnostic"], "mime=audio/wav, bytes=3, source_error=转写接口 HTTP 400: bad audio");
  EXPECT_EQ(service.transcription_calls().size(), 1u);
  EXPECT_EQ(tmp_files(), 0u);

  auto undecodable = dispatch_ipc_channel(*state, "chat:transcribe-audio", Json{{"audioBase64", "!!"}});
  ASSERT_FALSE(undecodable.ok());
  EXPECT_TRUE(undecodable.error().starts_with("base64 decode failed: "));
}

TEST(VoiceSettings, WithoutAServiceTheReplySaysSo) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto reply = dispatch_ipc_channel(*state, "chat:transcribe-audio", Json{{"audioBase64", "YWJj"}});
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(*reply, (Json{{"success", false},
                          {"error", "未配置音频转写服务，请先在设置中填写 transcription endpoint/model。"}}));
}

TEST(TranscriptionClient, SettingsFallbacks) {
  auto only =
      resolve_transcription_settings(Json{{"api_endpoint", "http://127.0.0.1:1/v1"}, {"transcription_model", "m"}});
  ASSERT_TRUE(only);
  EXPECT_EQ(only->endpoint, "http://127.0.0.1:1/v1");
  EXPECT_FALSE(only->api_key);
  EXPECT_FALSE(resolve_transcription_settings(Json{{"transcription_endpoint", "x"}}));
  EXPECT_FALSE(resolve_transcription_settings(Json{{"transcription_endpoint", "  "}, {"transcription_model", "m"}}));
  auto keyed = resolve_transcription_settings(
      Json{{"transcription_endpoint", "e"}, {"transcription_model", "m"}, {"api_key", "k2"}});
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->api_key, "k2");
}

TEST(TranscriptionClient, RetriesGatewayFailuresAndKeepsTheKeyToItsOrigin) {
  FakeOfficial service;
  service.script_transcriptions({TranscriptionReply{503, "busy"}, TranscriptionReply{200, "Bad Gateway", "text/plain"},
                                 TranscriptionReply{200, R"({"data":{"result":" word "}})"}});
  testing::TempEnv env;
  fs::path audio = env.root() / "a.wav";
  std::ofstream(audio) << "wav";
  TranscriptionRequest request;
  request.service = {service.api_root(), "m", " sk-1 ", std::nullopt};
  OwnedFd audio_file(::open(audio.c_str(), O_RDONLY | O_CLOEXEC));
  request.audio_fd = audio_file.fd;
  request.file_name = "a.wav";
  request.mime_type = "audio/wav";
  request.first_pause = request.second_pause = std::chrono::milliseconds(1);
  EXPECT_EQ(*request_transcription(request), "word");
  EXPECT_EQ(service.transcription_calls().size(), 3u);

  // A key that belongs to another origin is not sent.
  service.script_transcriptions({TranscriptionReply{400, "no"}});
  request.service.key_origin = "https://official.example";
  auto refused = request_transcription(request);
  EXPECT_EQ(refused.error(), "转写接口 HTTP 400: no");
  EXPECT_EQ(service.transcription_calls().back().bearer, "none");
}

TEST(TranscriptionClient, AnswerShapes) {
  EXPECT_EQ(*read_transcription_body(R"({"text":" hi "})", "json"), "hi");
  EXPECT_EQ(read_transcription_body(R"({"error":{"message":"quota"},"text":"x"})", "json").error(),
            "转写接口返回错误：quota");
  EXPECT_EQ(read_transcription_body(R"({"error":null,"text":"x"})", "json").error(), "转写接口返回错误：null");
  EXPECT_EQ(read_transcription_body("[1,2]", "text").error(),
            "转写接口返回了空结果：未在响应中找到可用转写字段（arrayLength=2）");
  EXPECT_EQ(*read_transcription_body("plain", "text"), "plain");
  EXPECT_TRUE(read_transcription_body("plain", "json").error().starts_with("Invalid JSON response: "));
  const std::string segments = R"({"segments":[{"text":"a","start":0,"end":1.2},{"text":"b","start":2,"end":1}]})";
  EXPECT_EQ(*read_transcription_body(segments, "srt"),
            "1\n00:00:00,000 --> 00:00:01,200\na\n\n2\n00:00:02,000 --> 00:00:02,100\nb\n\n");
  EXPECT_TRUE(read_transcription_body(segments, "vtt")->starts_with("WEBVTT\n\n00:00:00.000 --> 00:00:01.200\n"));
  EXPECT_EQ(read_transcription_body(R"({"segments":["a","b"]})", "srt").error(),
            "转写接口返回了转录文本，但不是 SRT 字幕：缺少字幕序号/时间轴（topLevelKeys=[segments], segmentCount=2）");
  EXPECT_TRUE(is_retryable_transcription_error("转写接口 HTTP 503: x"));
  EXPECT_TRUE(is_retryable_transcription_error("转写接口返回了空结果：…"));
  EXPECT_FALSE(is_retryable_transcription_error("转写接口 HTTP 400: bad"));
}

}  // namespace
}  // namespace zarvo
