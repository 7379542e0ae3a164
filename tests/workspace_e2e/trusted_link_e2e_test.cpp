// A person's own link at "manuscripts", trusted at the window, through the
// program itself: the list follows it once trusted, the trust survives a
// kill -9 right after its answer, a target swapped or the trust taken back
// refuses the link again, and neither the model's command tool nor a
// program with the daemon's token can trust a link. A trusted link's
// catalogue is read at a space switch, a trusted memory folder is written
// when its space is left, and the assistant's confined runs are handed the
// trusted links of the space they run in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <string>

#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "cli_runtime/sandbox.h"
#include "commands/dispatch.h"
#include "knowledge/knowledge_refresh.h"
#include "workspace/workspace_snapshot.h"
#include "support/headless_child.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

Json answer_of(const testing::HeadlessExchange& exchange) {
  const Json& reply = exchange.reply;
  if (reply.contains("value")) return reply["value"];
  return reply;
}

std::string error_of(const testing::HeadlessExchange& exchange) { return exchange.reply.dump(); }

// The window's way to trust: the link described, then trusted as shown.
Result<Json> trust_as_shown(AppState& state, const std::string& name) {
  ZARVO_TRY_ASSIGN(Json described, dispatch_ipc_channel(state, "workspace:describe-folder-link", Json{{"name", name}}));
  return dispatch_ipc_channel(state, "workspace:trust-link",
                              Json{{"name", name}, {"identity", described.value("identity", std::string())}});
}

bool lists_chapter(const Json& listed) { return listed.dump().find("chapter.md") != std::string::npos; }

TEST(TrustedLinkProgram, ATrustedLinkIsListedAfterAKillAndRefusedOnceItsTargetIsSwapped) {
  testing::TempEnv env;
  const fs::path target = fs::canonical(env.root()) / "Dropbox" / "manuscripts";
  testing::write_file(target / "chapter.md", "# 第一章\n");

  // The person keeps their manuscripts elsewhere, linked by a program of
  // their own before the app starts (its start makes the missing folders).
  const fs::path place = env.home() / ".zarvo" / "spaces" / "default" / "manuscripts";
  fs::create_directories(place.parent_path());
  fs::create_symlink(target, place);

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  testing::HeadlessExchange refused = testing::ask_channel(child, 2, "manuscripts:list", Json::object());
  EXPECT_NE(error_of(refused).find("是一个链接"), std::string::npos) << error_of(refused);
  Json described =
      answer_of(testing::ask_channel(child, 3, "workspace:describe-folder-link", {{"name", "manuscripts"}}));
  EXPECT_EQ(described.value("path", std::string()), place.string()) << described.dump();
  EXPECT_EQ(described.value("isLink", false), true) << described.dump();
  EXPECT_EQ(described.value("trustable", false), true) << described.dump();
  EXPECT_EQ(described.value("target", std::string()), target.string()) << described.dump();

  Json trusted = answer_of(
      testing::ask_channel(child, 4, "workspace:trust-link",
                           {{"name", "manuscripts"}, {"identity", described.value("identity", std::string())}}));
  ASSERT_EQ(trusted.value("success", false), true) << trusted.dump();
  // Killed at once after the answer: what was answered is on the disk.
  ::kill(child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  ::close(child.in);
  ::close(child.out);

  child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  Json listed = answer_of(testing::ask_channel(child, 1, "manuscripts:list", Json::object()));
  EXPECT_TRUE(lists_chapter(listed)) << listed.dump();
  Json list = answer_of(testing::ask_channel(child, 2, "workspace:list-trusted-links", Json::object()));
  ASSERT_EQ(list["links"].size(), 1u) << list.dump();
  EXPECT_EQ(list["links"][0].value("holds", false), true) << list.dump();
  EXPECT_EQ(list["links"][0].value("target", std::string()), target.string()) << list.dump();
  Json created = answer_of(testing::ask_channel(child, 3, "manuscripts:create-file", {{"name", "二.md"}}));
  EXPECT_TRUE(fs::is_regular_file(target / "二.md")) << created.dump();

  // Another folder put at the target's path is not the one trusted.
  fs::rename(target, target.parent_path() / "moved");
  testing::write_file(target / "planted.md", "x");
  testing::HeadlessExchange swapped = testing::ask_channel(child, 4, "manuscripts:list", Json::object());
  EXPECT_NE(error_of(swapped).find("已不是你信任时的那一个"), std::string::npos) << error_of(swapped);
  fs::remove_all(target);
  fs::rename(target.parent_path() / "moved", target);
  listed = answer_of(testing::ask_channel(child, 5, "manuscripts:list", Json::object()));
  EXPECT_TRUE(lists_chapter(listed)) << listed.dump();

  Json untrusted = answer_of(testing::ask_channel(child, 6, "workspace:untrust-link",
                                                  {{"root", place.parent_path().string()}, {"name", "manuscripts"}}));
  EXPECT_EQ(untrusted.value("success", false), true) << untrusted.dump();
  refused = testing::ask_channel(child, 7, "manuscripts:list", Json::object());
  EXPECT_NE(error_of(refused).find("是一个链接"), std::string::npos) << error_of(refused);
  EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
}

TEST(TrustedLinkProgram, NeitherTheModelNorADaemonCallerTrustsALink) {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  Result<fs::path> root = workspace_root(*state);
  ASSERT_TRUE(root) << root.error();
  const fs::path target = fs::canonical(env.root()) / "elsewhere";
  fs::create_directories(target);
  fs::remove_all(*root / "media");
  fs::create_symlink(target, *root / "media");
  for (const char* channel : {"workspace:trust-link", "workspace:untrust-link", "workspace:describe-folder-link",
                              "workspace:list-trusted-links"}) {
    for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Outside}) {
      SCOPED_TRACE(std::string(channel) + (caller == ChannelCaller::Outside ? " outside" : " tool"));
      Result<Json> answer = dispatch_ipc_channel(*state, channel, Json{{"name", "media"}}, caller);
      EXPECT_FALSE(answer) << answer.value().dump();
    }
  }
  Result<Json> listed = dispatch_ipc_channel(*state, "workspace:list-trusted-links", Json::object());
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE((*listed)["links"].empty()) << listed->dump();
  // The window may.
  Result<Json> trusted = trust_as_shown(*state, "media");
  ASSERT_TRUE(trusted) << trusted.error();
  EXPECT_EQ((*trusted)["link"]["target"], target.string());
}

size_t media_in_store(const AppState& state) {
  Result<size_t> count =
      with_store(state, [](const AppStore& store) { return store_list<MediaAssetRecord>(store).size(); });
  return count.ok() ? *count : 0;
}

// A new space, made the active one, whose app folder named as `target` is
// the person's link to it, trusted at the window.
struct SpaceLink {
  std::string space;
  fs::path root;
};
Result<SpaceLink> trusted_link_in_new_space(AppState& state, const fs::path& target) {
  ZARVO_TRY_ASSIGN(Json created, dispatch_ipc_channel(state, "spaces:create", Json{{"name", "春季品牌"}}));
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  const std::string name = target.filename().string();
  fs::remove_all(root / name);
  fs::create_symlink(target, root / name);
  ZARVO_TRY_ASSIGN(Json trusted, trust_as_shown(state, name));
  (void)trusted;
  return SpaceLink{created["activeSpaceId"].get<std::string>(), root};
}

TEST(TrustedLinkProgram, ATrustedLinksCatalogueIsReadAtASpaceSwitchWhileItIsTheOneTrusted) {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  const fs::path target = fs::canonical(env.root()) / "Dropbox" / "media";
  testing::write_file(target / "catalog.json", R"({"assets":[{"id":"asset-1","title":"封面"}]})");
  Result<SpaceLink> made = trusted_link_in_new_space(*state, target);
  ASSERT_TRUE(made) << made.error();
  const std::string space = made->space;
  const std::optional<fs::path> root = made->root;

  EXPECT_EQ(load_workspace_snapshot(*state, *root).media_assets.size(), 1u);
  Result<Json> left = dispatch_ipc_channel(*state, "spaces:switch", Json("default"));
  ASSERT_TRUE(left) << left.error();
  EXPECT_EQ(media_in_store(*state), 0u);
  Result<Json> back = dispatch_ipc_channel(*state, "spaces:switch", Json(space));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(media_in_store(*state), 1u);
  // The assistant's runs in this space are handed the link as trusted.
  std::shared_ptr<const FolderLinkTrust> handed = cli_view_trusted_links(*state);
  ASSERT_TRUE(handed != nullptr);
  ASSERT_EQ(handed->links.size(), 1u);
  EXPECT_EQ(handed->links[0].name, "media");

  // Another folder at the target's path is read as nothing.
  fs::rename(target, target.parent_path() / "moved");
  testing::write_file(target / "catalog.json", R"({"assets":[{"id":"planted"}]})");
  EXPECT_TRUE(load_workspace_snapshot(*state, *root).media_assets.empty());
}

// The space's "knowledge" folder kept elsewhere through a trusted link is
// the space's knowledge folder for the watch, until its target is swapped.
TEST(TrustedLinkProgram, ATrustedKnowledgeLinkIsWatchedAsTheSpacesKnowledgeFolder) {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  Result<fs::path> root = workspace_root(*state);
  ASSERT_TRUE(root) << root.error();
  const fs::path target = fs::canonical(env.root()) / "Dropbox" / "knowledge";
  testing::write_file(target / "notes.md", "笔记");
  fs::remove_all(*root / "knowledge");
  fs::create_symlink(target, *root / "knowledge");
  auto watched = [&] {
    const std::vector<fs::path> roots = knowledge_watch_roots(*state);
    return std::find(roots.begin(), roots.end(), *root / "knowledge") != roots.end();
  };
  EXPECT_FALSE(watched());
  Result<Json> trusted = trust_as_shown(*state, "knowledge");
  ASSERT_TRUE(trusted) << trusted.error();
  EXPECT_TRUE(watched());
  Result<Json> described = dispatch_ipc_channel(*state, "workspace:describe-folder-link", Json{{"name", "knowledge"}});
  ASSERT_TRUE(described) << described.error();
  EXPECT_EQ(described->value("isLink", false), true) << described->dump();
  EXPECT_EQ(described->value("trusted", false), true) << described->dump();
  fs::rename(target, target.parent_path() / "moved");
  fs::create_directories(target);
  EXPECT_FALSE(watched());
}

// The space's "memory" kept elsewhere through a trusted link is written
// and read as the space's memory folder when the space is left and entered,
// until its target is swapped: then leaving is refused with the reason.
TEST(TrustedLinkProgram, ATrustedMemoryLinkHoldsWhenItsSpaceIsLeftAndEntered) {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  const fs::path target = fs::canonical(env.root()) / "Dropbox" / "memory";
  fs::create_directories(target);
  Result<SpaceLink> made = trusted_link_in_new_space(*state, target);
  ASSERT_TRUE(made) << made.error();
  const std::string space = made->space;
  const std::optional<fs::path> root = made->root;
  Result<Json> added = dispatch_ipc_channel(*state, "memory:add", Json{{"content", "我喜欢周末去露营"}});
  ASSERT_TRUE(added) << added.error();
  EXPECT_NE(testing::read_file(target / "catalog.json").find("周末去露营"), std::string::npos);

  Result<Json> left = dispatch_ipc_channel(*state, "spaces:switch", Json("default"));
  ASSERT_TRUE(left) << left.error();
  Result<Json> back = dispatch_ipc_channel(*state, "spaces:switch", Json(space));
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(fs::is_symlink(*root / "memory"));
  Result<Json> listed = dispatch_ipc_channel(*state, "memory:list", Json::object());
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_NE(listed->dump().find("周末去露营"), std::string::npos) << listed->dump();
  auto leave_and_return = [&]() -> Status {
    Result<Json> away = dispatch_ipc_channel(*state, "spaces:switch", Json("default"));
    if (!away) return Error{away.error()};
    Result<Json> again = dispatch_ipc_channel(*state, "spaces:switch", Json(space));
    if (!again) return Error{again.error()};
    return {};
  };
  Status round_trip = leave_and_return();
  EXPECT_TRUE(round_trip.ok()) << round_trip.error();

  // Trust taken back: the link is refused as any other.
  Result<Json> untrusted = dispatch_ipc_channel(*state, "workspace:untrust-link", Json{{"name", "memory"}});
  ASSERT_TRUE(untrusted) << untrusted.error();
  Status unowned = leave_and_return();
  ASSERT_FALSE(unowned.ok());
  EXPECT_NE(unowned.error().find("是一个链接"), std::string::npos) << unowned.error();
  Result<Json> trusted = trust_as_shown(*state, "memory");
  ASSERT_TRUE(trusted) << trusted.error();
  round_trip = leave_and_return();
  EXPECT_TRUE(round_trip.ok()) << round_trip.error();

  fs::rename(target, target.parent_path() / "moved");
  fs::create_directories(target);
  Result<Json> refused = dispatch_ipc_channel(*state, "spaces:switch", Json("default"));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("已不是你信任时的那一个"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace zarvo
