// The voice library against a fake gateway on 127.0.0.1: the list's three
// sources in order with each voice id once, its filters and its
// configError/remoteError answers; lookup, deletion and binding.
#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "subjects/subject_library.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "voice/voice_library.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

struct Library {
  testing::TempEnv env;
  FakeProvider fake;
  std::unique_ptr<AppState> state;
  // The gateway the settings name: the fake one, or `endpoint`.
  explicit Library(const char* endpoint = nullptr)
      : state(testing::make_test_app_state(env, Json{{"zarvo_official_base_url", testing::kLoopbackOfficialBaseUrl},
                                                     {"voice_endpoint", endpoint ? endpoint : fake.base_url()},
                                                     {"voice_api_key", "k"}})) {}
  Result<Json> call(const std::string& channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  }
  void subjects(std::vector<SubjectRecord> list) { ASSERT_TRUE(replace_store_subjects(*state, {}, list).ok()); }
};

SubjectRecord subject(const std::string& id, const std::string& name, Json voice) {
  SubjectRecord s;
  s.id = id;
  s.name = name;
  s.voice = std::move(voice);
  return s;
}

std::vector<std::string> ids(const Json& answer) {
  std::vector<std::string> out;
  for (const Json& voice : answer["voices"])
    out.push_back(voice["voiceId"].is_string() ? voice["voiceId"] : voice["voice_id"]);
  return out;
}

TEST(VoiceList, ClonedThenGatewayThenBuiltInEachIdOnce) {
  Library lib;
  lib.subjects({subject("s1", "小林",
                        Json{{"voiceId", "flat-1"},
                             {"voiceMappings",
                              {{"speech-02", {{"voiceId", "map-1"}, {"targetTtsModel", "speech-02"}}},
                               {"cosyvoice-v3.5-plus", {{"voiceId", "map-2"}, {"ttsModel", "CosyVoice-v3.5-Plus"}}}}}}),
                subject("s2", "失败", Json{{"voiceId", "bad"}, {"status", "FAILED"}})});
  lib.fake.script(
      {FakeReply::json(
           Json{{"data",
                 {{"voices",
                   {{{"voice_id", "map-1"}, {"systemVoice", true}},
                    {{"voice_id", "gw-1"}, {"name", " 小林 "}, {"systemVoice", true}},
                    {{"voice_id", "gw-2"}, {"source", "system"}, {"systemVoice", false}},
                    {{"voice_id", "gw-dead"}, {"data", {{"status", "Deleted"}}}, {"supportedModels", {"SPEECH-02"}}},
                    {{"voice_id", "male-qn-qingse"}, {"source", "system"}},
                    {{"voice_id", "gw-cosy"}, {"targetTtsModel", "cosyvoice-v3.5-plus"}}}}}}}),
       FakeReply::text("", 204)});
  Json listed = lib.call("voice:list", Json{{"model", "  "}, {"ttsModel", "speech-02"}}).value();
  auto got = ids(listed);
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 5),
            (std::vector<std::string>{"map-1", "flat-1", "gw-2", "male-qn-qingse", "male-qn-jingying"}));
  EXPECT_EQ(got.size(), 3u + 327u);
  EXPECT_EQ(listed["voices"][0]["source"], "subject");
  EXPECT_EQ(listed["voices"][0]["ownerAssetId"], "s1");
  EXPECT_TRUE(listed.contains("raw"));
  EXPECT_FALSE(listed.contains("remoteError"));
  auto sent = lib.fake.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].path, "/v1/audio/voices");
  EXPECT_EQ(sent[0].query, "model=speech-02");
  EXPECT_EQ(sent[1].method, "DELETE");
  EXPECT_EQ(sent[1].path, "/v1/audio/voices/gw-dead");

  // Under a CosyVoice model only what serves it is listed, no built-in voice.
  lib.fake.script({FakeReply::json(Json::array({{{"voice_id", "gw-cosy"}, {"targetTtsModel", "cosyvoice-v3.5-plus"}},
                                                {{"voice_id", "gw-sys"}, {"source", "system"}}}))});
  Json cosy = lib.call("voice:list", Json{{"model", "cosyvoice-v3.5-plus"}}).value();
  EXPECT_EQ(ids(cosy), (std::vector<std::string>{"map-2", "gw-cosy"}));
}

TEST(VoiceList, ConfigAndRemoteErrorsStillList) {
  Library unnamed("///");
  unnamed.subjects({subject("s1", "小林", Json{{"voiceId", "flat-1"}})});
  Json config = unnamed.call("voice:list", Json::object()).value();
  EXPECT_EQ(config["configError"], "voice gateway endpoint is not configured");
  EXPECT_EQ(config["voices"].size(), 1u + 327u);
  Json cosy = unnamed.call("voice:list", Json{{"model", "cosyvoice-v3.5-plus"}}).value();
  EXPECT_TRUE(cosy["voices"].empty());

  Library lib;
  lib.subjects({subject("s1", "小林", Json{{"voiceId", "flat-1"}})});

  lib.fake.script({FakeReply::text("bad key", 401)});
  Json remote = lib.call("voice:list", Json{{"model", "MiniMax-speech"}}).value();
  EXPECT_EQ(remote["remoteError"], "voice list failed with HTTP 401 Unauthorized: bad key");
  EXPECT_FALSE(remote.contains("raw"));
  EXPECT_EQ(remote["voices"].size(), 1u + 327u);
}

TEST(VoiceLibrary, GetDeleteAndBind) {
  Library lib;
  lib.fake.script({FakeReply::json(Json{{"voice_id", "v 1"}}), FakeReply::text("", 204), FakeReply::text("gone", 404)});
  Json got = lib.call("voice:get", Json{{"voice_id", "  v 1 "}}).value();
  EXPECT_EQ(got["voice"]["voice_id"], "v 1");
  EXPECT_EQ(lib.call("voice:delete", Json{{"id", "v/2"}}).value(), (Json{{"success", true}, {"voiceId", "v/2"}}));
  auto missing = lib.call("voice:delete", Json{{"voiceId", "v3"}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "voice delete failed with HTTP 404 Not Found: gone");
  auto sent = lib.fake.requests();
  // The server shows the path decoded; the id went as one encoded segment.
  EXPECT_EQ(sent[0].path, "/v1/audio/voices/v 1");
  EXPECT_EQ(sent[1].path, "/v1/audio/voices/v/2");
  EXPECT_EQ(lib.call("voice:get", Json{{"voiceId", ""}}).error(), "voice.get requires voiceId");
  EXPECT_EQ(lib.call("voice:delete", Json{{"voiceId", ""}}).error(), "voice.delete requires voiceId");

  lib.subjects({subject("s1", "小林", Json::object())});
  EXPECT_EQ(lib.call("assets:bind-voice", Json::object()).error(), "voice.bindAsset requires ownerAssetId");
  EXPECT_EQ(lib.call("voice:bind-asset", Json{{"assetId", "s1"}}).error(), "voice.bindAsset requires voiceId");
  EXPECT_EQ(lib.call("voice:bind-asset", Json{{"subjectId", "S1"}, {"voice", "v9"}}).value(),
            (Json{{"success", false}, {"error", "资产不存在"}}));
  Json bound = lib.call("voice:bind-asset", Json{{"ownerAssetId", " "},
                                                 {"subjectId", " s1 "},
                                                 {"voice", " v9 "},
                                                 {"language", 3},
                                                 {"ttsModel", "Speech-02"},
                                                 {"model", "x"}})
                   .value();
  EXPECT_EQ(bound["voice"]["status"], "ready");
  EXPECT_EQ(bound["voice"]["language"], 3);
  EXPECT_FALSE(bound["voice"].contains("model"));
  auto snapshot = snapshot_store_subjects(*lib.state).value();
  EXPECT_EQ((*snapshot.subjects[0].voice)["voiceMappings"]["speech-02"]["voiceId"], "v9");
}

}  // namespace
}  // namespace zarvo
