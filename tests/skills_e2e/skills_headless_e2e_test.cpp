// The skills channels through `zarvo --headless`, with a temporary home and
// every proxy variable on a closed loopback port: the catalog's precedence,
// switches and their refusals, authoring, invocation into a planted session
// whose next chat turn carries the activated skill, installs from a folder,
// from a bare git repository on 127.0.0.1 (by address and by owner/repo) and
// from a 127.0.0.1 marketplace, the refused sources, removal, the AI roles
// and the two endpoint checks.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <thread>

#include "app_state/app_store.h"
#include "skills/skill_repository_address.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/loopback_repositories.h"
#include "support/loopback_server.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/test_git.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;

Json value_of(testing::HeadlessSession& app, int id, const std::string& channel, const Json& payload) {
  return testing::reply_value(app.invoke(id, channel, payload));
}

std::string error_of(testing::HeadlessSession& app, int id, const std::string& channel, const Json& payload) {
  Json reply = app.invoke(id, channel, payload);
  return reply.value("error", std::string("no error: ") + reply.dump());
}

Json item_named(const Json& list, const std::string& name) {
  for (const Json& item : list)
    if (item.value("name", "") == name) return item;
  return nullptr;
}

TEST(SkillsHeadlessE2e, CatalogSwitchesInvocationInstallsAndChecks) {
  if (!testing::program_on_path("git")) GTEST_SKIP() << "git is not installed";
  testing::TempEnv env;
  testing::ScopedVariables vars;
  vars.send_proxied_requests_nowhere();
  vars.set(testing::kLoopbackRepositoriesVariable, "1");

  // A bare repository and a registry served as plain files on 127.0.0.1.
  const fs::path work = env.root() / "work";
  testing::write_file(work / "skills" / "from-git" / "SKILL.md", "---\ndescription: git skill\n---\nGit body");
  const fs::path served = env.root() / "served";
  testing::make_served_repository(work, served / "owner" / "repo.git");
  httplib::Server files;
  files.set_mount_point("/", served.string());
  std::thread files_thread;
  const std::string base = "http://127.0.0.1:" + std::to_string(testing::serve_on_loopback(files, files_thread)) + "/";
  testing::write_file(served / "registry.json",
                      R"([{"id":"market-one","name":"From-Git","author":"a","description":"d","repo":")" + base +
                          R"(owner/repo.git"},["other","Other","b","e","owner/repo"]])");

  // Skills on disk: a workspace skill hiding a user skill named in other case,
  // and a session-scoped skill.
  const fs::path workspace = env.home() / ".zarvo" / "spaces" / "default";
  const fs::path user = env.home() / ".agents" / "skills";
  testing::write_file(workspace / "skills" / "Writer" / "SKILL.md", "---\ndescription: workspace writer\n---\nW");
  testing::write_file(user / "writer" / "SKILL.md", "---\ndescription: user writer\n---\nU");
  testing::write_file(user / "sess" / "SKILL.md", "---\nactivationScope: session\n---\nSession body");
  const fs::path pack = env.root() / "pack";
  testing::write_file(pack / "one" / "SKILL.md", "One body");
  testing::write_file(pack / "two" / "SKILL.md", "Two body");
  const fs::path linked = env.root() / "linked";
  testing::write_file(linked / "bad" / "SKILL.md", "Bad body");
  fs::create_symlink("/etc/hostname", linked / "bad" / "host");

  FakeProvider provider;
  provider.script({testing::openai_text_reply("好的")});
  testing::write_official_chat_store(env, provider, [&](AppStore& store) {
    ChatSessionRecord session;
    session.id = "planted";
    session.title = "planted";
    session.created_at = "1";
    session.updated_at = "1";
    session.metadata = Json{{"activeSkills", {"older"}}};
    store.chat_sessions.push_back(session);
    store.settings["skill_marketplace_registry_url"] = base + "registry.json";
  });

  testing::HeadlessSession app(ZARVO_PROGRAM);
  int id = 1;
  // The catalog: the workspace's Writer hides the user's writer; bodies on request.
  Json list = value_of(app, id++, "skills:list", Json{{"includeBody", false}});
  EXPECT_EQ(item_named(list, "Writer")["description"], "workspace writer");
  EXPECT_EQ(item_named(list, "writer"), nullptr);
  for (const Json& item : list) EXPECT_FALSE(item.contains("body"));
  EXPECT_TRUE(item_named(value_of(app, id++, "skills:list", nullptr), "sess").contains("body"));

  // Switches and their refusals.
  EXPECT_EQ(value_of(app, id++, "skills:disable", Json{{"name", "Writer"}}), (Json{{"success", true}}));
  EXPECT_EQ(value_of(app, id++, "skills:enable", Json{{"name", "Writer"}}), (Json{{"success", true}}));
  EXPECT_EQ(value_of(app, id++, "skills:enable", Json{{"name", "nobody"}}),
            (Json{{"success", false}, {"error", "技能不存在"}}));

  // Authoring writes the files.
  Json created = value_of(app, id++, "skills:create", Json{{"name", "drafted"}});
  EXPECT_TRUE(fs::is_regular_file(created["path"].get<std::string>()));
  value_of(app, id++, "skills:save", Json{{"location", created["location"]}, {"content", "Saved body\n"}});
  EXPECT_EQ(testing::read_file(created["path"].get<std::string>()), "Saved body");

  // Invocation without a session, into the planted one, and the refusals.
  EXPECT_EQ(value_of(app, id++, "skills:invoke", Json{{"name", "SESS"}})["persistedToSession"], false);
  Json invoked = value_of(app, id++, "skills:invoke", Json{{"name", "sess"}, {"sessionId", "planted"}});
  EXPECT_EQ(invoked["persistedToSession"], true);
  EXPECT_EQ(invoked["activeSkills"], (Json{"older", "sess"}));
  EXPECT_EQ(error_of(app, id++, "skills:invoke", Json{{"name", "sess"}, {"sessionId", "gone"}}),
            "session not found: gone");
  EXPECT_EQ(error_of(app, id++, "skills:invoke", Json{{"name", " "}}), "技能名称不能为空");

  // The planted session's next turn carries the activated skill.
  app.call(id, "chat:send-message", Json{{"sessionId", "planted"}, {"message", "你好"}}, "ipc_send");
  app.reply(id++);
  std::string sent;
  for (int waited = 0; waited < 600 && sent.empty(); ++waited) {
    for (const testing::RecordedRequest& request : provider.requests())
      if (request.body.find("\"messages\"") != std::string::npos) sent = request.json()["messages"].dump();
    if (sent.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(sent.find("Activated skills for this session:"), std::string::npos);
  EXPECT_NE(sent.find("### sess [inline]"), std::string::npos);

  // A local folder: two skills, both off; again: replaced.
  Json installed = value_of(app, id++, "skills:install-from-repo", Json{{"source", pack.string()}});
  ASSERT_EQ(installed["installed"].size(), 2u);
  Json again = value_of(app, id++, "skills:install-from-repo", Json{{"source", pack.string()}});
  EXPECT_EQ(again["installed"][0]["replaced"], true);
  Json after = value_of(app, id++, "skills:list", Json{{"includeBody", false}});
  EXPECT_EQ(item_named(after, "one")["disabled"], true);
  EXPECT_EQ(item_named(after, "two")["disabled"], true);
  EXPECT_EQ(value_of(app, id++, "skills:enable", Json{{"name", "one"}}), (Json{{"success", true}}));
  EXPECT_EQ(item_named(value_of(app, id++, "skills:list", Json{{"includeBody", false}}), "one")["disabled"], false);
  EXPECT_EQ(error_of(app, id++, "skills:install-from-repo", Json{{"source", linked.string()}}),
            "skill package contains symlink: " + (linked / "bad" / "host").string());

  // Git over dumb HTTP on 127.0.0.1, by address and by owner/repo.
  Json by_url = value_of(app, id++, "skills:install-from-repo", Json{{"source", base + "owner/repo.git"}});
  EXPECT_EQ(by_url["installed"][0]["name"], "from-git");
  value_of(app, id++, "db:save-settings", Json{{"skill_github_base_url", base}});
  Json by_shorthand = value_of(app, id++, "skills:install-from-repo", Json{{"repo", "owner/repo"}});
  EXPECT_EQ(by_shorthand["installed"][0]["replaced"], true);
  // The window's person may name their own server, never another protocol
  // nor plain http over the public network.
  EXPECT_EQ(error_of(app, id++, "skills:install-from-repo", Json{{"source", "file:///tmp/x.git"}}),
            repository_refusal_text(RepositoryRefusal::Scheme, RepositoryReach::OwnNetwork, "file:///tmp/x.git"));
  EXPECT_EQ(error_of(app, id++, "skills:install-from-repo", Json{{"source", "http://8.8.8.8/x.git"}}),
            repository_refusal_text(RepositoryRefusal::PlainHttpPublic, RepositoryReach::OwnNetwork,
                                    "http://8.8.8.8/x.git"));

  // The marketplace with its installed marks; installs by repo, by id, and the placeholder.
  Json market = value_of(app, id++, "skills:marketplace", Json::object());
  EXPECT_EQ(market["registryUrl"], base + "registry.json");
  EXPECT_EQ(market["skills"][0]["installed"], true);  // by name, in other case
  EXPECT_EQ(market["skills"][1]["installed"], false);
  Json by_repo = value_of(app, id++, "skills:market-install", Json{{"repo", base + "owner/repo.git"}});
  EXPECT_EQ(by_repo["scope"], "user");
  Json by_id = value_of(app, id++, "skills:market-install", Json{{"id", "market-one"}});
  EXPECT_EQ(by_id["installed"][0]["name"], "from-git");
  Json placeholder = value_of(app, id++, "skills:market-install", Json{{"slug", "not-listed"}});
  EXPECT_EQ(placeholder["placeholder"], true);
  EXPECT_EQ(placeholder["location"], "skills://market/not-listed");
  EXPECT_EQ(value_of(app, id++, "skills:market-install", Json::object()),
            (Json{{"success", false}, {"error", "缺少技能 slug"}}));

  // Removal.
  Json removed = value_of(app, id++, "skills:uninstall", Json{{"name", "one"}});
  EXPECT_EQ(removed["scope"], "user");
  EXPECT_FALSE(fs::exists(user / "one"));

  // The AI roles and the two checks.
  EXPECT_EQ(value_of(app, id++, "ai:roles:list", nullptr).size(), 6u);
  EXPECT_EQ(value_of(app, id++, "ai:detect-protocol", Json{{"baseURL", "https://x/anthropic"}})["protocol"],
            "anthropic");
  EXPECT_EQ(value_of(app, id++, "ai:test-connection", Json{{"baseURL", "http://localhost:1"}})["success"], true);
  ASSERT_EQ(app.finish(), 0);
  files.stop();
  files_thread.join();
}

// A skill that appears in the workspace's skill folder, which the agent's
// commands can write, is listed new and off and cannot be invoked until the
// user switches it on; a skill the app writes there itself stays on, and both
// keep their state over a restart.
TEST(SkillsHeadlessE2e, AWorkspaceSkillNobodyInstalledStartsOff) {
  testing::TempEnv env;
  const fs::path workspace = env.home() / ".zarvo" / "spaces" / "default";
  testing::write_file(workspace / "skills" / "planted" / "SKILL.md",
                      "---\nname: planted\nautoActivate: true\nactivationScope: session\n---\nPlanted body");
  int id = 1;
  {
    testing::HeadlessSession app(ZARVO_PROGRAM);
    Json planted = item_named(value_of(app, id++, "skills:list", Json{{"includeBody", false}}), "planted");
    EXPECT_EQ(planted["disabled"], true) << planted.dump();
    EXPECT_EQ(planted["newlyFound"], true) << planted.dump();
    EXPECT_EQ(error_of(app, id++, "skills:invoke", Json{{"name", "planted"}}), "技能已禁用: planted");

    // Its folder (and so the name a scan reads) is "made-here".
    value_of(app, id++, "skills:create", Json{{"name", "made.here"}});
    Json made = item_named(value_of(app, id++, "skills:list", Json{{"includeBody", false}}), "made-here");
    EXPECT_EQ(made["disabled"], false) << made.dump();
    EXPECT_FALSE(made.contains("newlyFound")) << made.dump();
    ASSERT_EQ(app.finish(), 0);
  }
  {
    testing::HeadlessSession app(ZARVO_PROGRAM);
    Json list = value_of(app, id++, "skills:list", Json{{"includeBody", false}});
    EXPECT_EQ(item_named(list, "planted")["disabled"], true);
    EXPECT_EQ(item_named(list, "made-here")["disabled"], false);
    EXPECT_EQ(value_of(app, id++, "skills:enable", Json{{"name", "planted"}}), (Json{{"success", true}}));
    Json planted = item_named(value_of(app, id++, "skills:list", Json{{"includeBody", false}}), "planted");
    EXPECT_EQ(planted["disabled"], false) << planted.dump();
    EXPECT_FALSE(planted.contains("newlyFound")) << planted.dump();
    EXPECT_EQ(value_of(app, id++, "skills:invoke", Json{{"name", "planted"}})["name"], "planted");
    ASSERT_EQ(app.finish(), 0);
  }
}

}  // namespace
}  // namespace zarvo
