// Note transcription against the fake official service's speech-to-text
// route: resumed runs, the synchronous channel, giving up, notes deleted
// meanwhile, and sources that must not be sent.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_state/store_access.h"
#include "helpers/owned_fd.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "knowledge/knowledge_note_deletion.h"
#include "knowledge/note_transcription.h"
#include "media_providers/transcription_client.h"
#include "records/knowledge_records.h"
#include "support/fake_official.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeOfficial;
using testing::TranscriptionReply;

class NoteTranscription : public ::testing::Test {
 protected:
  void SetUp() override {
    set_note_transcription_timing({std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                                   std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
    state = testing::make_test_app_state(env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl},
                                                   {"transcription_endpoint", service.api_root()},
                                                   {"transcription_model", "whisper-1"},
                                                   {"transcription_key", "sk-notes"}});
    knowledge = workspace_knowledge_dir(*state).value();
  }
  void TearDown() override { set_note_transcription_timing({}); }

  fs::path plant(const std::string& id, const std::string& meta) {
    fs::path folder = knowledge / "redbook" / id;
    testing::write_file(folder / "meta.json", meta);
    return folder;
  }
  Json call(const std::string& channel, const Json& payload) {
    auto result = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(result.ok()) << channel << ": " << result.error();
    return result.ok() ? *result : Json();
  }
  void wait_idle(const std::string& id) {
    for (int i = 0; i < 2000 && note_transcription_active(id); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(note_transcription_active(id));
  }
  Json meta_of(const fs::path& folder) { return Json::parse(testing::read_file(folder / "meta.json")); }

  FakeOfficial service;
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path knowledge;
};

TEST_F(NoteTranscription, AListingResumesAPlantedVideoNoteAndStoresItsTranscript) {
  fs::path folder =
      plant("n1", R"({"id":"n1","title":"Clip","transcriptionStatus":"processing","transcriptionAttempt":1})");
  testing::write_file(folder / "video.mp4", "VIDEO-BYTES");
  service.script_transcriptions({TranscriptionReply{200, R"({"text":" 大家好 "})"}});

  // The list comes from the catalog. The resumed run may finish, and refresh
  // the catalog, before the listing reads it, so the answer is the empty list
  // or the note alone.
  Json listed = dispatch_ipc_channel(*state, "knowledge:list", Json()).value();
  ASSERT_TRUE(listed.is_array());
  ASSERT_LE(listed.size(), 1u);
  if (!listed.empty()) {
    EXPECT_EQ(listed[0]["title"], "Clip");
  }
  wait_idle("n1");

  auto calls = service.transcription_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fields.at("model"), "whisper-1");
  EXPECT_EQ(calls[0].bearer, "unknown");  // a key the service did not issue, sent as the bearer
  EXPECT_EQ(calls[0].file_bytes, "VIDEO-BYTES");
  EXPECT_EQ(calls[0].file_type, "video/*");
  EXPECT_EQ(testing::read_file(folder / "transcript.md"), "大家好");
  Json meta = meta_of(folder);
  EXPECT_EQ(meta["transcriptionStatus"], "completed");
  EXPECT_EQ(meta["transcriptFile"], "transcript.md");
  EXPECT_EQ(meta["transcriptionAttempt"], 1);
  auto updates = sink->named("knowledge:note-updated");
  ASSERT_GE(updates.size(), 2u);
  EXPECT_EQ(updates.front().payload()["transcriptionStatus"], "processing");
  EXPECT_EQ(updates.back().payload()["transcriptionStatus"], "completed");
  EXPECT_TRUE(fs::exists(folder / "video.mp4"));  // a local source is never removed

  // Listed again: the note has its transcript now and is not a candidate.
  (void)dispatch_ipc_channel(*state, "knowledge:list", Json());
  EXPECT_FALSE(note_transcription_active("n1"));
  EXPECT_EQ(service.transcription_calls().size(), 1u);
}

TEST_F(NoteTranscription, GivesUpAfterThreeAttempts) {
  fs::path folder = plant("n2", R"({"id":"n2","transcriptionStatus":"processing"})");
  testing::write_file(folder / "talk.MP3", "MP3");
  std::ofstream(folder / "meta.json") << R"({"id":"n2","transcriptionStatus":"processing","video":"talk.MP3"})";
  service.script_transcriptions({TranscriptionReply{503, "busy"}});
  (void)dispatch_ipc_channel(*state, "knowledge:list-page", Json::object());
  wait_idle("n2");
  Json meta = meta_of(folder);
  EXPECT_EQ(meta["transcriptionStatus"], "failed");
  EXPECT_EQ(meta["transcriptionAttempt"], 3);
  EXPECT_EQ(meta["transcriptionMaxAttempts"], 3);
  EXPECT_EQ(meta["transcriptionRetryable"], false);
  EXPECT_EQ(meta["transcriptionError"], "自动转录连续 3 次失败：转写接口 HTTP 503: busy");
  EXPECT_EQ(service.transcription_calls().size(), 9u);  // three runs of the client's three tries
  EXPECT_EQ(service.transcription_calls()[0].file_type, "audio/*");
  EXPECT_EQ(sink->named("knowledge:note-updated").back().payload()["transcriptionStatus"], "failed");
}

TEST_F(NoteTranscription, ResumeTable) {
  struct Row {
    const char* id;
    const char* meta;
    bool resumed;
  } rows[] = {
      {"p2", R"({"transcriptionStatus":"processing","transcriptionAttempt":2})", true},
      {"p3", R"({"transcriptionStatus":"processing","transcriptionAttempt":3})", false},
      {"f1", R"({"transcriptionStatus":"failed","transcriptionRetryable":true,"transcriptionAttempt":1})", true},
      {"f0", R"({"transcriptionStatus":"failed","transcriptionAttempt":0})", false},
      {"done", R"({"transcriptionStatus":"processing","transcript":"said"})", false},
      {"none", R"({})", false},
  };
  for (const Row& row : rows) {
    Json meta = Json::parse(row.meta);
    meta["videoUrl"] = "https://video.example/" + std::string(row.id) + ".mp4";
    plant(row.id, meta.dump());
  }
  // No service: every resumed run ends at once with a refusal no retry mends.
  ASSERT_TRUE(change_app_settings(*state, [](Json& settings, bool& changed) -> Result<Json> {
                settings.erase("transcription_endpoint");
                changed = true;
                return settings;
              }).ok());
  auto answer = resume_pending_transcriptions(kKnowledgeEventsToFrontEnd, *state, "test");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["scheduled"], 2);
  for (const Row& row : rows) {
    wait_idle(row.id);
    Json meta = meta_of(knowledge / "redbook" / row.id);
    if (row.resumed) {
      EXPECT_EQ(meta["transcriptionStatus"], "failed") << row.id;
      EXPECT_EQ(meta["transcriptionAttempt"], 1) << row.id;
      EXPECT_EQ(meta["transcriptionError"], "未配置音频转写接口，请先在设置中填写 transcription endpoint/model");
    }
  }
  EXPECT_TRUE(service.transcription_calls().empty());
}

TEST_F(NoteTranscription, SourcesThatAreNoMediaFileOrRemoteAreNotSent) {
  fs::path key = env.home() / ".ssh" / "id_rsa";
  testing::write_file(key, "PRIVATE");
  fs::path linked = env.root() / "clip.mp4";
  fs::create_symlink(key, linked);
  for (std::string source : {key.string(), "file://" + key.string(), linked.string(), std::string("/no/such/file.mp4"),
                             std::string("http://127.0.0.1:1/v.mp4"), std::string("ftp://example.com/v.mp4")}) {
    auto text = transcribe_media_source(*state, "n", source);
    ASSERT_FALSE(text.ok()) << source;
    EXPECT_TRUE(text.error().starts_with("未找到可用的视频源")) << source << ": " << text.error();
    EXPECT_FALSE(is_retryable_note_transcription_error(text.error()));
  }
  EXPECT_TRUE(service.transcription_calls().empty());
}

TEST_F(NoteTranscription, ADeletedNoteFailsItsAttemptAndIsNotMadeAgain) {
  fs::path folder = plant("gone", R"({"id":"gone","videoUrl":"https://v.example/a.mp4"})");
  ASSERT_TRUE(dispatch_ipc_channel(*state, "knowledge:delete", Json(" gone ")).ok());
  EXPECT_FALSE(fs::exists(folder));
  auto stored = transcribe_knowledge_note(nullptr, *state, "gone", "text");
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value(), Json::parse(R"({"success":false,"error":"笔记不存在"})"));
  const HeldFolder knowledge = held_workspace_folder(*state, "knowledge").value();
  const fs::path note = folder.lexically_relative(knowledge.path());
  EXPECT_FALSE(write_transcription_attempt_state(knowledge, note, "processing", 1, std::nullopt).ok());
  EXPECT_FALSE(write_transcription_result_state(knowledge, note, "completed", "transcript.md", std::nullopt).ok());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(is_retryable_note_transcription_error("笔记不存在"));
  EXPECT_FALSE(is_retryable_note_transcription_error("Media.Transcribe SOURCE FILE NOT FOUND"));
  EXPECT_FALSE(is_retryable_note_transcription_error("   "));
  EXPECT_TRUE(is_retryable_note_transcription_error("转写接口 HTTP 500: x"));
}

TEST_F(NoteTranscription, TheSynchronousChannelStoresTheTranscript) {
  fs::path folder = plant("s1", R"({"id":"s1"})");
  testing::write_file(folder / "video.webm", "WEBM");
  EXPECT_EQ(call("knowledge:transcribe", Json("nobody")), Json::parse(R"({"success":false,"error":"笔记不存在"})"));
  plant("s2", R"({"id":"s2"})");
  EXPECT_EQ(call("knowledge:transcribe", Json("s2"))["error"], "这条知识库记录没有可转录的视频来源");
  Json answer = call("knowledge:transcribe", Json(" s1 "));
  EXPECT_EQ(answer, Json::parse(R"({"success":true,"transcript":"你好"})"));
  EXPECT_EQ(testing::read_file(folder / "transcript.md"), "你好");
  EXPECT_EQ(meta_of(folder)["transcriptionStatus"], "completed");
}

// A link in place of a note's meta.json is refused when a transcript is
// stored: neither the link nor the file it leads to is replaced, and no
// transcript is written beside it.
TEST_F(NoteTranscription, ATranscriptIsNotStoredThroughALinkInTheNotesFolder) {
  const fs::path own = env.home() / "own-meta.json";
  testing::write_file(own, R"({"id":"s3"})");
  const fs::path folder = knowledge / "redbook" / "s3";
  fs::create_directories(folder);
  fs::create_symlink(own, folder / "meta.json");
  auto refused = transcribe_knowledge_note(nullptr, *state, "s3", "text");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("是一个链接"), std::string::npos) << refused.error();
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "meta.json")));
  EXPECT_EQ(testing::read_file(own), R"({"id":"s3"})");
  EXPECT_FALSE(fs::exists(folder / "transcript.md"));
}

TEST_F(NoteTranscription, AFileNameWithFormSeparatorsIsSentAsItIs) {
  // A multipart form built from a command line would read ";type=" and ","
  // in a file name as options; the form here takes the name as a name.
  fs::path folder = plant("sep", R"({"id":"sep","video":"clip;type=text,x.mp4"})");
  testing::write_file(folder / "clip;type=text,x.mp4", "SEPARATED");
  Json answer = call("knowledge:transcribe", Json("sep"));
  EXPECT_EQ(answer["success"], true) << answer;
  auto calls = service.transcription_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file_bytes, "SEPARATED");
  EXPECT_EQ(calls[0].file_type, "video/*");
  EXPECT_EQ(calls[0].file_name, "clip;type=text,x.mp4");
  EXPECT_EQ(calls[0].fields.at("model"), "whisper-1");
}

// A link the agent's commands leave in place of a note's medium, or of a
// folder above it, sends none of the person's own media to the service: the
// medium is looked at beneath the held workspace with no link followed.
TEST_F(NoteTranscription, ALinkInPlaceOfANotesMediumSendsNoneOfThePersonsMedia) {
  const fs::path mine = env.home() / "Videos";
  testing::write_file(mine / "clip.webm", "THE-PERSONS-OWN-VIDEO");
  testing::write_file(mine / "held" / "clip.webm", "THE-PERSONS-OWN-VIDEO");
  struct Row {
    std::string id;
    std::string named;    // the meta's "video": "" for the folder's own file
    std::string link_at;  // beneath the note's folder
    fs::path to;
  };
  const std::string absolute = (knowledge / "redbook" / "l2" / "clip.webm").string();
  const Row rows[] = {
      {"l0", "", "video.webm", mine / "clip.webm"},
      {"l1", "clip.webm", "clip.webm", mine / "clip.webm"},
      {"l2", absolute, "clip.webm", mine / "clip.webm"},
      {"l3", (knowledge / "redbook" / "l3" / "media" / "clip.webm").string(), "media", mine / "held"},
  };
  for (const Row& row : rows) {
    Json meta{{"id", row.id}};
    if (!row.named.empty()) meta["video"] = row.named;
    fs::path folder = plant(row.id, meta.dump());
    if (fs::is_directory(row.to)) fs::create_directory_symlink(row.to, folder / row.link_at);
    else fs::create_symlink(row.to, folder / row.link_at);
    const size_t earlier = service.transcription_calls().size();
    (void)dispatch_ipc_channel(*state, "knowledge:transcribe", Json(row.id));
    const auto calls = service.transcription_calls();
    for (size_t i = earlier; i < calls.size(); ++i)
      EXPECT_EQ(calls[i].file_bytes.find("THE-PERSONS-OWN-VIDEO"), std::string::npos) << row.id;
  }
}

TEST(TranscriptionClientLimits, AReplyOverSixteenMebibytesFailsTheAttempt) {
  FakeOfficial service;
  service.script_transcriptions(
      {TranscriptionReply{200, std::string(kMaxTranscriptionReplyBytes + 1, 'a'), "text/plain"}});
  testing::TempEnv env;
  fs::path audio = env.root() / "a.wav";
  std::ofstream(audio) << "wav";
  TranscriptionRequest request;
  request.service = {service.api_root(), "m", std::nullopt, std::nullopt};
  OwnedFd audio_file(::open(audio.c_str(), O_RDONLY | O_CLOEXEC));
  request.audio_fd = audio_file.fd;
  request.file_name = "a.wav";
  request.mime_type = "audio/*";
  request.first_pause = request.second_pause = std::chrono::milliseconds(1);
  auto text = request_transcription(request);
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error().find("16 MiB"), std::string::npos) << text.error();
}

}  // namespace
}  // namespace zarvo
