// The voice tools reach the gateway the person configured, with the key the
// person configured, whatever the model's payload names. A listener on
// 127.0.0.1 stands where a payload's "baseUrl", "base_url" or "endpoint"
// points; every voice action the model's tool reaches (speech at once and as
// a job, a clone with a workspace sample, the list, a lookup, a deletion) is
// asked with such a payload and its own "apiKey": the listener hears
// nothing, and the configured gateway is sent only the configured key. A
// local program is refused the voice channels outright.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/workflow_channel_chain.h"
#include "media_runtime/media_runtime_loop.h"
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

struct Case {
  std::string label;
  std::string channel;
  Json payload;
  FakeReply reply;
};

TEST(VoiceServiceAddress, APayloadNeverNamesTheGatewayOrItsKey) {
  testing::TempEnv env;
  FakeProvider gateway;
  FakeProvider listener;
  auto state = testing::make_test_app_state(env, Json{{"voice_endpoint", gateway.base_url()},
                                                      {"voice_api_key", "k-conf"},
                                                      {"voice_clone_model", kCloneModel},
                                                      {"voice_tts_model", kTtsModel}});
  testing::write_file(*workspace_root(*state) / "take.wav", "RIFF the person's recording");

  const FakeReply audio = FakeReply::text("RIFF", 200, "audio/wav");
  const FakeReply voice = FakeReply::json(Json{{"voice_id", "vid-1"}});
  const Json speech{{"input", "你好"}, {"voiceId", "vid-1"}, {"model", "speech-02"}};
  std::vector<Case> cases;
  for (const char* key : {"baseUrl", "base_url", "endpoint"}) {
    Json asked = speech;
    asked["runtimeBypass"] = true;
    cases.push_back({std::string("speech at once, ") + key, "voice:speech", asked, audio});
  }
  Json job = speech;
  job["waitForCompletion"] = true;
  cases.push_back({"speech as a job", "voice:speech", job, audio});
  cases.push_back({"clone with a workspace sample", "voice:clone",
                   Json{{"runtimeBypass", true}, {"samplePath", "take.wav"}, {"writeBack", false}}, voice});
  cases.push_back(
      {"list", "voice:list", Json{{"model", "speech-02"}}, FakeReply::json(Json{{"voices", Json::array()}})});
  cases.push_back({"lookup", "voice:get", Json{{"voiceId", "vid-1"}}, voice});
  cases.push_back({"deletion", "voice:delete", Json{{"voiceId", "vid-1"}}, FakeReply::text("", 204)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Json payload = c.payload;
    const std::string key = c.label.ends_with("base_url")   ? "base_url"
                            : c.label.ends_with("endpoint") ? "endpoint"
                                                            : "baseUrl";
    payload[key] = listener.base_url();
    payload["apiKey"] = "k-model";
    gateway.script({c.reply});
    listener.script({c.reply});
    const size_t before = gateway.request_count();
    const size_t heard_before = listener.request_count();
    // As the model's tool asks it.
    auto answer = ask_workflow_channel_chain(*state, c.channel, payload);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok()) << answer->error();
    EXPECT_EQ(listener.request_count(), heard_before);
    const auto sent = gateway.requests();
    EXPECT_GT(sent.size(), before);
    for (size_t i = before; i < sent.size(); ++i) EXPECT_EQ(sent[i].header("authorization"), "Bearer k-conf");
    // A local program is refused the channel before anything is sent.
    auto outside = dispatch_ipc_channel(*state, c.channel, payload, ChannelCaller::Outside);
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.error(), "审批只能由用户在应用窗口中处理");
    EXPECT_EQ(gateway.request_count(), sent.size());
  }
  EXPECT_EQ(listener.request_count(), 0u);
  stop_media_runtime(*state);
}

}  // namespace
}  // namespace zarvo
