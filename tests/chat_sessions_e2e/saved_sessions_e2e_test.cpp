// Saved chat sessions through `zarvo --headless` on a data folder written by
// an earlier run: the list newest first, an unloaded session's messages, a
// send that continues a saved session (with its earlier messages and a staged
// attachment committed), rename, delete and archive across a restart, restore,
// compaction; attachments in "registry.json"; voice input against the
// official service's scripted "/audio/transcriptions".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "helpers/text_encodings.h"
#include "support/fake_official.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/saved_sessions_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;
using testing::reply_value;

class App : public testing::HeadlessSession {
 public:
  App() : HeadlessSession(ZARVO_PROGRAM) {}
  Json value(int id, const std::string& channel, const Json& payload = nullptr) {
    return reply_value(invoke(id, channel, payload));
  }
};

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& item : list) ids.push_back(item.value("id", ""));
  return ids;
}

FakeReply text_answer(const std::string& text) {
  return FakeReply::sse({testing::openai_delta_event({{"content", text}}),
                         testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()});
}

// The entry of the workspace's "registry.json" (wherever the active space's
// root lies in the home).
Json registry_entry(const testing::TempEnv& env, const std::string& id) {
  fs::path found;
  for (auto it = fs::recursive_directory_iterator(env.home()); it != fs::recursive_directory_iterator(); ++it)
    if (it->path().filename() == "registry.json" && it->path().parent_path().filename() == "chat-attachments")
      found = it->path();
  Json all = Json::parse(testing::read_file(found), nullptr, false);
  if (all.is_array())
    for (const Json& e : all)
      if (e.value("attachmentId", "") == id) return e;
  return nullptr;
}

TEST(SavedSessionsE2e, ListReadContinueAndChangeSavedSessionsAcrossARestart) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({text_answer("继续的回答"), FakeReply::json(testing::openai_json_answer("{\"title\":\"t\"}"))});
  testing::write_saved_sessions(env, {{"session-old", "Old", "1700000000001", 4},
                                      {"session-new", "New", "1700000000009", 10},
                                      {"session-mid", "Mid", "1700000000005", 2}});
  testing::write_official_chat_store(env, provider);
  fs::path doc = env.root() / "brief.docx";
  std::ofstream(doc) << "docx";
  {
    App app;
    EXPECT_EQ(ids_of(app.value(1, "chat:get-sessions")),
              (std::vector<std::string>{"session-new", "session-mid", "session-old"}));
    Json messages = app.value(2, "chat:get-messages", "session-old");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[3]["content"], "message 3 of session-old");

    // A staged document, then a send continuing the saved session with it.
    Json staged = app.value(3, "chat:create-path-attachment", Json{{"path", doc.string()}})["attachment"];
    Json dropped = app.value(4, "chat:create-path-attachment", Json{{"path", doc.string()}})["attachment"];
    EXPECT_EQ(app.value(5, "chat:discard-attachments", Json{{"attachments", Json::array({dropped})}}),
              (Json{{"success", true}}));
    app.call(6, "chat:send-message",
             Json{{"sessionId", "session-old"}, {"message", "接着说"}, {"attachments", Json::array({staged})}},
             "ipc_send");
    app.reply(6);
    // The turn stores the reply once it has ended: read until it is there.
    Json continued;
    for (int id = 100; id < 400; ++id) {
      continued = app.value(id, "chat:get-messages", "session-old");
      if (continued.size() >= 6u) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(continued.size(), 6u);
    EXPECT_EQ(continued[0]["content"], "message 0 of session-old");

    app.value(8, "chat:rename-session", Json{{"sessionId", "session-mid"}, {"title", "Renamed"}});
    app.value(9, "chat:delete-session", "session-new");
    app.value(10, "chat:archive-session", "session-old");
    ASSERT_EQ(app.finish(), 0);

    ASSERT_FALSE(provider.requests().empty());
    const std::string sent = provider.requests()[0].json()["messages"].dump();
    EXPECT_NE(sent.find("message 1 of session-old"), std::string::npos) << sent;
    std::string staged_id = staged["attachmentId"];
    Json committed = registry_entry(env, staged_id);
    EXPECT_EQ(committed["lifecycle"], "committed");
    EXPECT_EQ(committed["sessionId"], "session-old");
    EXPECT_EQ(registry_entry(env, dropped["attachmentId"])["lifecycle"], "deleted");
  }
  {
    App app;
    Json listed = app.value(1, "chat:get-sessions");
    ASSERT_EQ(ids_of(listed), (std::vector<std::string>{"session-mid"}));
    EXPECT_EQ(listed[0]["title"], "Renamed");
    Json archived = app.value(2, "chat:list-archived-sessions");
    ASSERT_EQ(ids_of(archived), (std::vector<std::string>{"session-old"}));
    EXPECT_EQ(app.value(3, "chat:unarchive-session", "session-old"), (Json{{"success", true}}));
    EXPECT_GE(app.value(4, "chat:get-messages", "session-old").size(), 6u);
    ASSERT_EQ(app.finish(), 0);
  }
}

// A space made (and so made active) while a turn with an attachment runs:
// the attachment is committed in the registry of the space it was staged
// in, and the new space gets no registry.
TEST(SavedSessionsE2e, AnAttachmentIsCommittedInItsOwnSpaceWhenTheSpaceChangesDuringTheTurn) {
  testing::TempEnv env;
  FakeProvider provider;
  FakeReply slow = text_answer("慢慢回答");
  slow.chunk_delay = std::chrono::milliseconds(200);
  provider.script({slow, FakeReply::json(testing::openai_json_answer("{\"title\":\"t\"}"))});
  testing::write_saved_sessions(env, {{"session-old", "Old", "1700000000001", 2}});
  testing::write_official_chat_store(env, provider);
  fs::path doc = env.root() / "brief.txt";
  std::ofstream(doc) << "brief";
  const fs::path spaces = env.home() / ".zarvo" / "spaces";
  const fs::path own_registry = spaces / "default" / ".zarvo" / "chat-attachments" / "registry.json";
  App app;
  Json staged = app.value(1, "chat:create-path-attachment", Json{{"path", doc.string()}})["attachment"];
  const std::string id = staged["attachmentId"];
  app.call(2, "chat:send-message",
           Json{{"sessionId", "session-old"}, {"message", "看看附件"}, {"attachments", Json::array({staged})}},
           "ipc_send");
  app.reply(2);
  for (int i = 0; i < 250 && provider.request_count() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(provider.request_count(), 0u);
  const std::string other = app.value(3, "spaces:create", Json{{"name", "别处"}})["activeSpaceId"];
  ASSERT_FALSE(other.empty());
  auto lifecycle = [&] {
    Json all = Json::parse(testing::read_file(own_registry), nullptr, false);
    if (all.is_array())
      for (const Json& e : all)
        if (e.value("attachmentId", "") == id) return e.value("lifecycle", "");
    return std::string();
  };
  for (int i = 0; i < 250 && lifecycle() != "committed"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(lifecycle(), "committed");
  EXPECT_FALSE(fs::exists(spaces / other / ".zarvo" / "chat-attachments" / "registry.json"));
  ASSERT_EQ(app.finish(), 0);
}

TEST(SavedSessionsE2e, CompactionOfASavedSessionAndAnInlineImage) {
  testing::TempEnv env;
  testing::write_saved_sessions(env, {{"long", "Long", "1700000000001", 20}});
  App app;
  Json compacted = app.value(1, "chat:compact-context", "long");
  EXPECT_EQ(compacted["message"], "已归档 12 条历史消息，保留最近 8 条用于继续对话");
  EXPECT_EQ(app.value(2, "chat:get-context-usage", "long")["compactedMessageCount"], 12);
  Json image = app.value(3, "chat:create-inline-attachment",
                         Json{{"dataUrl", "data:image/png;base64," + encode_base64("png")}, {"fileName", "a:b?.png"}});
  std::string path = image["attachment"]["originalAbsolutePath"];
  EXPECT_TRUE(path.ends_with("-a_b_.png")) << path;
  EXPECT_EQ(registry_entry(env, image["attachment"]["attachmentId"])["lifecycle"], "pending");
  ASSERT_EQ(app.finish(), 0);
}

TEST(SavedSessionsE2e, VoiceInputThroughTheOfficialTranscriptionService) {
  testing::FakeOfficial service;
  service.script_transcriptions({testing::TranscriptionReply{200, R"({"text":"说的话"})"},
                                 testing::TranscriptionReply{401, R"({"error":"unauthorized"})"}});
  testing::TempEnv env;
  testing::write_saved_sessions(env, {},
                                Json{{"transcription_endpoint", service.api_root()},
                                     {"transcription_model", "whisper-1"}});
  App app;
  EXPECT_EQ(app.value(1, "chat:transcribe-audio", Json{{"audioBase64", encode_base64("voice")}}),
            (Json{{"success", true}, {"text", "说的话"}}));
  Json refused = app.value(2, "chat:transcribe-audio", Json{{"audioBase64", encode_base64("voice")}});
  EXPECT_EQ(refused["reason"], "transcription_unavailable");
  ASSERT_EQ(app.finish(), 0);
  auto calls = service.transcription_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].file_bytes, "voice");
  EXPECT_EQ(calls[0].fields.at("model"), "whisper-1");
}

}  // namespace
}  // namespace zarvo
