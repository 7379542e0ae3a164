// The voice namespace over a recording chain: which member each verb takes
// from its options, its positional words or the payload, the caller the
// "voice:" payloads gain, and the texts answered before any channel.
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/operate_app_cli.h"

namespace zarvo {
namespace {

using VoiceTool = testing::RecordingNamespace;

TEST_F(VoiceTool, EachVerbSendsItsChannelAndMembers) {
  const testing::SendCase cases[] = {
      {"voice list --x 1", Json{{"y", 2}}, R"(voice:list {"x":1,"y":2})"},
      {"voice get v-1", nullptr, R"(voice:get {"voiceId":"v-1"})"},
      {"voice get --id v-2", Json{{"voiceId", "v-3"}}, R"(voice:get {"id":"v-2","voiceId":"v-2"})"},
      {"voice get", Json{{"voiceId", "v-3"}}, R"(voice:get {"voiceId":"v-3"})"},
      {"voice get --voice-id 7 v-1", nullptr, R"(voice:get {"voice-id":7,"voiceId":"7"})"},
      {"voice speech hello world", nullptr, R"(voice:speech {"input":"hello world"})"},
      {"voice speech hello world", Json{{"input", "kept"}}, R"(voice:speech {"input":"kept"})"},
      {"voice speech --text hi", nullptr, R"(voice:speech {"input":"hi","text":"hi"})"},
      {"voice speech --input a --text b c", nullptr, R"(voice:speech {"input":"a","text":"b"})"},
      {"voice speech", nullptr, R"(voice:speech {})"},
      {"voice tts hello --voice v-9", nullptr, R"(voice:speech {"input":"hello","voice":"v-9","voiceId":"v-9"})"},
      {"voice clone sample.wav --asset-id a-1", nullptr,
       R"(voice:clone {"asset-id":"a-1","ownerAssetId":"a-1","samplePath":"sample.wav"})"},
      {"voice clone --file-path /s.wav --sample_file_key k", Json{{"samplePath", "p"}},
       R"(voice:clone {"file-path":"/s.wav","sampleFileKey":"k","samplePath":"/s.wav","sample_file_key":"k"})"},
      {"voice bind --voice v-1 --owner-asset-id a-1", nullptr,
       R"(voice:bind-asset {"owner-asset-id":"a-1","ownerAssetId":"a-1","voice":"v-1","voiceId":"v-1"})"},
      {"voice bind-asset", Json{{"voiceId", "v-2"}}, R"(voice:bind-asset {"voiceId":"v-2"})"},
      {"voice delete", nullptr, R"(voice:delete {})"},
      {"voice delete v-4", nullptr, R"(voice:delete {"voiceId":"v-4"})"},
  };
  expect_sends(cases);
}

TEST_F(VoiceTool, TextsAnsweredBeforeAnyChannel) {
  const testing::RefusalCase cases[] = {
      {"voice rename v-1", nullptr, "unsupported voice action: rename"},
      {"voice List", nullptr, "unsupported voice action: List"},
      {"voice get --", nullptr, "invalid empty option"},
      {"voice rename --", nullptr, "invalid empty option"},
  };
  expect_refused(cases);
  auto help = run("voice");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("voice"));
  EXPECT_TRUE(sent.empty());
}

TEST_F(VoiceTool, PayloadsGainTheCallingSessionAndToolCall) {
  InteractiveToolContext ctx{*state, "chat", std::string("s-1"), std::string("call-1")};
  auto r = dispatch_app_cli_domain(ctx, "voice get v-1", Json{{"ownerSessionId", nullptr}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(sent, std::vector<std::string>{
                      R"(voice:get {"ownerSessionId":null,"sessionId":"s-1","toolCallId":"call-1","voiceId":"v-1"})"});
}

// No voice channel is built yet: the chain passes the name on and the
// command answers the invoker's text.
TEST_F(VoiceTool, AnUnbuiltChannelAnswersTheInvokersText) {
  install_chain_taking_nothing();
  auto r = run("voice list");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "workflow channel not handled: voice:list");
}

}  // namespace
}  // namespace zarvo
