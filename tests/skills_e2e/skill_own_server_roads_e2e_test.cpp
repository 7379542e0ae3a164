// A skill on the person's own git server (a bare repository on 127.0.0.1,
// the tests' loopback switch off, as in the shipped program), asked for on
// every road of `zarvo --headless` with its daemon: the model's tool call in
// the window's chat and in a chat a local program started through the
// daemon are refused in the person's words, the local program's own call
// of the channel is refused, and none of them reaches the server; the
// window's own install of the same address installs it, switched off.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app_state/app_store.h"
#include "json/json_write.h"
#include "skills/skill_repository_address.h"
#include "support/daemon_program.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/raw_http_client.h"
#include "support/sent_tool_results.h"
#include "support/served_repository.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;

TEST(SkillOwnServerRoads, OnlyThePersonsOwnInstallReachesTheirServer) {
  if (!testing::program_on_path("git")) GTEST_SKIP() << "git is not installed";
  testing::TempEnv files;
  const fs::path work = files.root() / "work";
  testing::write_file(work / "team-notes" / "SKILL.md", "---\ndescription: the team's notes\n---\nNotes body");
  testing::ServedRepository server(work, files.root() / "served", "skills.git");
  if (::testing::Test::HasFatalFailure()) return;
  const std::string address = server.address();
  const std::string refusal = repository_refusal_text(RepositoryRefusal::Scheme, RepositoryReach::Public, address);

  FakeProvider provider;
  const Json install = {{"action", "skills.installFromRepo"}, {"payload", {{"source", address}}}};
  provider.script({testing::openai_tool_call_reply("call_window", "workflow", install.dump()),
                   testing::openai_text_reply("装不了。"),
                   testing::openai_tool_call_reply("call_program", "workflow", install.dump()),
                   testing::openai_text_reply("装不了。")});
  testing::ScopedVariables vars;
  vars.set("NO_PROXY", "127.0.0.1");
  vars.set("no_proxy", "127.0.0.1");
  testing::DaemonProgram p(ZARVO_PROGRAM, [&](const testing::TempEnv& env) {
    testing::write_official_chat_store(env, provider, [](AppStore& store) {
      testing::enable_daemon_on_any_port(store);
      // Titled already: no title is asked of the model between the turns.
      for (const char* id : {"s-window", "s-program"})
        store.chat_sessions.push_back(
            ChatSessionRecord{.id = id, .title = "团队技能", .created_at = "1", .updated_at = "2"});
    });
  });
  ASSERT_GT(p.port, 0);
  auto wait_for_requests = [&](size_t count) {
    for (int i = 0; i < 3000 && provider.request_count() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };

  // The model, in a chat of the window's.
  p.zarvo.call(1, "chat:send-message", Json{{"sessionId", "s-window"}, {"message", "装一下团队的技能"}}, "ipc_send");
  wait_for_requests(2);
  // The model, in a chat a local program holding the daemon's token started.
  testing::RawReply sent = testing::raw_request(
      p.port,
      testing::http_request("POST", "/api/ipc/send",
                            json_compact_text(
                                Json{{"channel", "chat:send-message"},
                                     {"payload", {{"sessionId", "s-program"}, {"message", "装一下团队的技能"}}}}),
                            {{"Authorization", "Bearer " + p.token()}}));
  ASSERT_EQ(sent.status, 200) << sent.body;
  wait_for_requests(4);
  const auto results = testing::sent_tool_results(provider);
  for (const char* call : {"call_window", "call_program"}) {
    SCOPED_TRACE(call);
    ASSERT_TRUE(results.contains(call)) << provider.request_count();
    EXPECT_NE(results.at(call).find(refusal), std::string::npos) << results.at(call);
    EXPECT_EQ(results.at(call).find("only https"), std::string::npos) << results.at(call);
  }
  // The local program's own call of the channel.
  Json direct = testing::daemon_invoke(p.port, p.token(), "skills:install-from-repo", Json{{"source", address}});
  EXPECT_NE(direct.value("success", true), true) << direct.dump();
  EXPECT_EQ(server.requests(), 0) << "a caller but the person reached their server";
  EXPECT_FALSE(fs::exists(p.env.home() / ".agents" / "skills" / "team-notes"));

  // The person's own, in the window.
  Json mine = testing::reply_value(p.zarvo.invoke(2, "skills:install-from-repo", Json{{"source", address}}));
  ASSERT_TRUE(mine.is_object()) << mine.dump();
  EXPECT_EQ(mine["installed"][0]["name"], "team-notes") << mine.dump();
  EXPECT_GT(server.requests(), 0);
  Json listed = testing::reply_value(p.zarvo.invoke(3, "skills:list", Json{{"includeBody", false}}));
  bool off = false;
  for (const Json& item : listed)
    if (item.value("name", "") == "team-notes") off = item.value("disabled", false);
  EXPECT_TRUE(off) << listed.dump();
}

}  // namespace
}  // namespace zarvo
