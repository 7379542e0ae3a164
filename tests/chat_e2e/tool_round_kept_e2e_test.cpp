// A tool round that changed something survives a crash while the model is
// asked again: the round (the call and its result) is in the session's
// bundle before the next request leaves, so a kill -9 the moment that
// request arrives keeps it, the tool's change is there once after a restart
// and nothing runs it again, and the message the person typed is kept.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "app_state/session_files.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

// The bundle's tool messages as "<tool_call_id>:<content>", in order.
std::vector<std::string> bundle_tool_results(const fs::path& bundle) {
  std::vector<std::string> out;
  if (!fs::exists(bundle)) return out;
  for (const Json& message : Json::parse(testing::read_file(bundle)).value("messages", Json::array()))
    if (message.value("role", "") == "tool")
      out.push_back(message.value("tool_call_id", "") + ":" + message.value("content", ""));
  return out;
}

TEST(ToolRoundKept, AChangingRoundIsOnTheDiskBeforeTheModelIsAskedAgain) {
  testing::TempEnv env;
  FakeProvider provider;
  const std::string remembered = "周三下午拍摄新品视频";
  FakeReply stalled = FakeReply::sse({": opened\n\n"});
  stalled.stall = true;
  provider.script(
      {testing::openai_tool_call_reply("call-add", "workflow",
                                       Json{{"action", "memory.add"}, {"payload", {{"content", remembered}}}}.dump()),
       stalled});
  testing::write_official_chat_store(env, provider);
  const std::string session = "s-round-kept";
  const std::string typed = "记住：周三下午拍摄新品视频";
  {
    testing::HeadlessSession app(ZARVO_PROGRAM);
    app.call(1, "chat:send-message", Json{{"sessionId", session}, {"message", typed}}, "ipc_send");
    // Killed as soon as the second request is seen, while its answer stalls.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (provider.request_count() < 2 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(provider.request_count(), 2u) << "the model was not asked again";
    ASSERT_EQ(kill(app.pid(), SIGKILL), 0);
  }
  provider.cut_bodies();

  const fs::path data = env.app_data();
  const std::vector<std::string> results = bundle_tool_results(data / "session-bundles" / (session + ".json"));
  ASSERT_EQ(results.size(), 1u) << "the round is not in the bundle";
  EXPECT_EQ(results[0].rfind("call-add:", 0), 0u) << results[0];
  auto messages = read_session_file_messages(data / "zarvo-state.json", session);
  ASSERT_TRUE(messages.ok()) << messages.error();
  ASSERT_FALSE(messages->empty());
  EXPECT_EQ((*messages)[0].role, "user");
  EXPECT_EQ((*messages)[0].content, typed);

  // After a restart the memory the tool added is there, once.
  testing::HeadlessSession again(ZARVO_PROGRAM);
  Json listed = testing::reply_value(again.invoke(1, "memory:list", nullptr));
  int found = 0;
  for (const Json& memory : listed) found += memory.value("content", "") == remembered ? 1 : 0;
  EXPECT_EQ(found, 1) << listed.dump();
  EXPECT_EQ(provider.request_count(), 2u) << "the restarted program asked the model again";
  EXPECT_EQ(again.finish(), 0);
}

}  // namespace
}  // namespace zarvo
