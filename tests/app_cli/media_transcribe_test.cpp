// The media transcription action: the sound extracted by the real ffmpeg
// through the CLI runtime, sent to a scripted service on 127.0.0.1, the three
// subtitle tries and the estimated cues, formats and refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "app_cli/talking_clip.h"
#include "media/media_test_support.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/media_actions.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::ImageServer;

TEST(EstimatedCues, CutAtSentenceEndsAndSpreadOverTheSound) {
  auto doc = estimated_subtitle_cues("Hello there. This line is long enough to be cut somewhere in the middle of it",
                                     320044, "srt");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(*doc,
            "1\n00:00:00,000 --> 00:00:02,500\nHello there.\n\n"
            "2\n00:00:02,500 --> 00:00:05,000\nThis line is long enough to be\n\n"
            "3\n00:00:05,000 --> 00:00:07,500\ncut somewhere in the middle of i\n\n"
            "4\n00:00:07,500 --> 00:00:10,000\nt\n\n");
  EXPECT_EQ(*estimated_subtitle_cues("ab. cd. efghijklm. nop", 44, "vtt"),
            "WEBVTT\n\n00:00:00.000 --> 00:00:01.200\nab. cd. efghijklm.\n\n00:00:01.200 --> 00:00:02.400\nnop\n\n");
  EXPECT_EQ(estimated_subtitle_cues("x", 0, "srt").error(), "转写接口返回内容过短，无法生成字幕");
  EXPECT_EQ(estimated_subtitle_cues("  ", 0, "srt").error(), "转写接口只返回了空文本，无法生成字幕");
  EXPECT_EQ(estimated_subtitle_cues(" Bad Gateway ", 0, "srt").error(), "转写接口上游错误：Bad Gateway");
}

TEST(TranscriptFormats, FollowTheTable) {
  struct Case {
    Json payload;
    std::string name, extension;
  } cases[] = {{Json{{"format", " WebVTT "}}, "vtt", "vtt"},
               {Json{{"format", "verbose-json"}}, "verbose_json", "json"},
               {Json{{"format", "TXT"}}, "text", "txt"},
               {Json{{"format", "mp3"}}, "srt", "srt"},
               {Json::object(), "srt", "srt"},
               {Json{{"responseFormat", "json"}}, "json", "json"},
               {Json{{"format", 3}, {"responseFormat", "json"}}, "srt", "srt"}};
  for (const auto& c : cases) {
    auto format = transcription_output_format(c.payload);
    EXPECT_EQ(format.name, c.name) << c.payload.dump();
    EXPECT_EQ(format.extension, c.extension) << c.payload.dump();
  }
}

class MediaTranscribe : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json{{"transcription_endpoint", server.base()},
                                                   {"transcription_model", "whisper-1"},
                                                   {"transcription_key", "sk-transcribe"}});
    workspace = *workspace_root(*state);
    fs::create_directories(workspace / "clips");
    ASSERT_TRUE(testing::make_talking_clip(workspace / "clips" / "talk.mp4"));
  }
  ImageServer server;
  testing::ScopedVariables variables;
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path workspace;
};

TEST_F(MediaTranscribe, TextIsWrittenAsTheServiceAnswersIt) {
  server.script({"/audio/transcriptions", 200, "你好，世界", "text/plain"});
  auto done = run_media_transcribe(*state, std::nullopt,
                                   Json{{"sourcePath", "clips\\talk.mp4"}, {"format", "TXT"}, {"language", " zh "}});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ((*done)["format"], "text");
  EXPECT_EQ((*done)["language"], "zh");
  EXPECT_EQ((*done)["timingMode"], "provider");
  EXPECT_EQ((*done)["contentChars"], 5);
  EXPECT_EQ((*done)["subtitlePath"], (*done)["transcriptPath"]);
  fs::path transcript = (*done)["transcriptPath"].get<std::string>();
  EXPECT_EQ(transcript.filename(), "transcript.txt");
  EXPECT_EQ(transcript.parent_path().parent_path(), workspace / ".zarvo" / "media-transcripts");
  EXPECT_EQ(read_file_text(transcript).value_or(""), "你好，世界");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  bool wav = false;
  for (const auto& part : seen[0].parts) {
    if (part.name == "response_format") {
      EXPECT_EQ(part.content, "text");
    }
    if (part.name != "file") continue;
    wav = part.content.rfind("RIFF", 0) == 0;
    // Sent from the opened file, under the extracted sound's own name.
    EXPECT_EQ(part.filename, fs::path((*done)["audioPath"].get<std::string>()).filename().string());
  }
  EXPECT_TRUE(wav);
  // The WAV is 16 kHz mono 16-bit: one second of sound is 32,000 bytes.
  auto size = fs::file_size((*done)["audioPath"].get<std::string>());
  EXPECT_NEAR(double(size - 44), 32000.0, 2000.0);
}

TEST_F(MediaTranscribe, SubtitlesFallBackToEstimatedCuesAndReportAllThreeFailures) {
  server.script({"/audio/transcriptions", 400, R"({"error":"no srt"})"});
  server.script({"/audio/transcriptions", 400, R"({"error":"no verbose"})"});
  server.script({"/audio/transcriptions", 200, R"({"text":"Hello there. Fine."})"});
  auto done =
      run_media_transcribe(*state, std::nullopt, Json{{"sourcePath", (workspace / "clips" / "talk.mp4").string()}});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ((*done)["timingMode"], "estimated");
  EXPECT_EQ((*done)["format"], "srt");
  EXPECT_EQ((*done)["modelName"], "whisper-1");
  EXPECT_EQ((*done)["contentPreview"],
            "1\n00:00:00,000 --> 00:00:01,200\nHello there.\n\n2\n00:00:01,200 --> 00:00:02,400\nFine.\n\n");

  for (int i = 0; i < 9; ++i) server.script({"/audio/transcriptions", 400, R"({"error":"nope"})"});
  auto failed = run_media_transcribe(*state, std::nullopt, Json{{"sourcePath", "clips/talk.mp4"}, {"format", "vtt"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("无法生成字幕：vtt: ", 0), 0u) << failed.error();
  EXPECT_NE(failed.error().find("；verbose_json: "), std::string::npos);
  EXPECT_NE(failed.error().find("；text: "), std::string::npos);
}

// The clip copied into the job folder for ffmpeg goes once the sound is
// extracted, whether the transcription then succeeds or fails; the sound and
// the transcript stay.
TEST_F(MediaTranscribe, NoStagedInputIsKeptOnceATranscriptionHasEnded) {
  server.script({"/audio/transcriptions", 200, "你好", "text/plain"});
  server.script({"/audio/transcriptions", 500, R"({"error":"down"})"});
  auto done = run_media_transcribe(*state, std::nullopt, Json{{"sourcePath", "clips/talk.mp4"}, {"format", "text"}});
  ASSERT_TRUE(done.ok()) << done.error();
  auto failed = run_media_transcribe(*state, std::nullopt, Json{{"sourcePath", "clips/talk.mp4"}, {"format", "text"}});
  EXPECT_FALSE(failed.ok());
  std::vector<std::string> staged, others;
  for (const auto& job : fs::directory_iterator(workspace / ".zarvo" / "media-transcripts"))
    for (const auto& entry : fs::directory_iterator(job.path()))
      (entry.path().filename().string().starts_with("input-") ? staged : others)
          .push_back(entry.path().filename().string());
  EXPECT_TRUE(staged.empty()) << ::testing::PrintToString(staged);
  // Two sounds and the one transcript.
  EXPECT_EQ(others.size(), 3u) << ::testing::PrintToString(others);
  EXPECT_TRUE(fs::is_regular_file((*done)["audioPath"].get<std::string>()));
  EXPECT_TRUE(fs::is_regular_file((*done)["transcriptPath"].get<std::string>()));
}

TEST_F(MediaTranscribe, Refusals) {
  EXPECT_EQ(run_media_transcribe(*state, std::nullopt, Json{{"sourcePath", 1}, {"path", "clips/talk.mp4"}}).error(),
            "media.transcribe requires sourcePath");
  EXPECT_EQ(run_media_transcribe(*state, std::nullopt, Json{{"sourcePath", "  "}}).error(),
            "media.transcribe requires a non-empty sourcePath");
  EXPECT_EQ(run_media_transcribe(*state, std::nullopt, Json{{"sourcePath", "clips"}}).error(),
            "media.transcribe source file not found: " + (workspace / "clips").string());
  fs::path outside = env.root() / "outside.mp4";
  fs::copy_file(workspace / "clips" / "talk.mp4", outside);
  auto refused = run_media_transcribe(*state, std::nullopt, Json{{"sourcePath", outside.string()}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "reference file is outside the workspace: " + outside.string());
  EXPECT_TRUE(server.seen().empty());
}

// A payload without a usable source is invalid input; a source that does not
// exist is not found.
TEST_F(MediaTranscribe, ABadPayloadIsInvalidInputAndAMissingFileNotFound) {
  struct Case {
    Json payload;
    ErrorKind kind;
  } cases[] = {
      {Json::object(), ErrorKind::InvalidInput},
      {Json{{"sourcePath", 1}, {"path", "clips/talk.mp4"}}, ErrorKind::InvalidInput},
      {Json{{"toolPath", " "}}, ErrorKind::InvalidInput},
      {Json{{"path", "clips/gone.mp4"}}, ErrorKind::NotFound},
      // Outside the folders the caller may reach, refused before any look.
      {Json{{"sourcePath", (env.root() / "gone.mp4").string()}}, ErrorKind::Refused},
  };
  for (const Case& c : cases) {
    auto result = run_media_transcribe(*state, std::nullopt, c.payload);
    ASSERT_FALSE(result.ok()) << c.payload.dump();
    EXPECT_EQ(result.error_kind(), c.kind) << c.payload.dump() << ": " << result.error();
  }
  EXPECT_TRUE(server.seen().empty());
}

}  // namespace
}  // namespace zarvo
