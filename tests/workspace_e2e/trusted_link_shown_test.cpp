// 信任这个链接 trusts the link the person was shown: the describe names the
// link and the folder it leads to, the trust hands that back, and a link
// renamed over the shown one, or removed and made again toward another
// folder, is refused and recorded nowhere, so no confined run is handed it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/workspace.h"
#include "cli_runtime/sandbox.h"
#include "commands/dispatch.h"
#include "helpers/trusted_folder_link.h"
#include "support/headless_child.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChanged = "这个链接在你查看之后被改动了，请重新查看";

enum class Swap { None, RenamedOver, RemovedAndMadeAgain, NoIdentity };

struct Case {
  const char* name;
  Swap swap;
};

size_t links_handed_to_runs(AppState& state) {
  std::shared_ptr<const FolderLinkTrust> handed = cli_view_trusted_links(state);
  return handed ? handed->links.size() : 0;
}

TEST(TrustedLinkAsShown, OnlyTheDescribedLinkAndTargetAreRecorded) {
  const Case cases[] = {
      {"no swap", Swap::None},
      {"renamed over", Swap::RenamedOver},
      {"removed and made again", Swap::RemovedAndMadeAgain},
      {"no identity handed back", Swap::NoIdentity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempEnv env;
    std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
    Result<fs::path> root = workspace_root(*state);
    ASSERT_TRUE(root) << root.error();
    const fs::path shown = fs::canonical(env.root()) / "Sync" / "manuscripts";
    const fs::path secret = fs::canonical(env.root()) / "ssh";
    testing::write_file(shown / "chapter.md", "# 第一章\n");
    testing::write_file(secret / "id_test", "PRIVATE KEY\n");
    const fs::path link = *root / "manuscripts";
    fs::remove_all(link);
    fs::create_directory_symlink(shown, link);

    Result<Json> described =
        dispatch_ipc_channel(*state, "workspace:describe-folder-link", Json{{"name", "manuscripts"}});
    ASSERT_TRUE(described) << described.error();
    EXPECT_EQ(described->value("target", std::string()), shown.string()) << described->dump();
    const std::string identity = described->value("identity", std::string());
    EXPECT_FALSE(identity.empty()) << described->dump();

    if (c.swap == Swap::RenamedOver) {
      fs::create_directory_symlink(secret, *root / "manuscripts.new");
      fs::rename(*root / "manuscripts.new", link);
    } else if (c.swap == Swap::RemovedAndMadeAgain) {
      fs::remove(link);
      fs::create_directory_symlink(secret, link);
    }
    Json payload{{"name", "manuscripts"}};
    if (c.swap != Swap::NoIdentity) payload["identity"] = identity;
    Result<Json> trusted = dispatch_ipc_channel(*state, "workspace:trust-link", payload);
    Result<Json> listed = dispatch_ipc_channel(*state, "workspace:list-trusted-links", Json::object());
    ASSERT_TRUE(listed) << listed.error();

    if (c.swap == Swap::None) {
      ASSERT_TRUE(trusted) << trusted.error();
      ASSERT_EQ((*listed)["links"].size(), 1u) << listed->dump();
      EXPECT_EQ((*listed)["links"][0].value("target", std::string()), shown.string());
      EXPECT_EQ(links_handed_to_runs(*state), 1u);
      Result<Json> tree = dispatch_ipc_channel(*state, "manuscripts:list", Json::object());
      ASSERT_TRUE(tree) << tree.error();
      EXPECT_NE(tree->dump().find("chapter.md"), std::string::npos) << tree->dump();
      continue;
    }
    ASSERT_FALSE(trusted) << trusted->dump();
    EXPECT_EQ(trusted.error(), kChanged);
    EXPECT_TRUE((*listed)["links"].empty()) << listed->dump();
    EXPECT_EQ(links_handed_to_runs(*state), 0u);
    Result<Json> tree = dispatch_ipc_channel(*state, "manuscripts:list", Json::object());
    ASSERT_FALSE(tree) << tree->dump();
    EXPECT_EQ(tree.error().find("PRIVATE KEY"), std::string::npos);
    if (c.swap == Swap::NoIdentity) continue;
    // Described again, the offer shows where the link leads now, and that
    // one may be trusted as shown.
    Result<Json> again = dispatch_ipc_channel(*state, "workspace:describe-folder-link", Json{{"name", "manuscripts"}});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->value("target", std::string()), secret.string()) << again->dump();
    EXPECT_NE(again->value("identity", std::string()), identity);
  }
}

Json answer_of(const testing::HeadlessExchange& exchange) {
  const Json& reply = exchange.reply;
  return reply.contains("value") ? reply["value"] : reply;
}

// The titles of the notes `knowledge:list` answers, once it answers `count`
// of them (the catalog is refreshed beside the writes), or what it last did.
std::string listed_titles(testing::HeadlessChild& child, int& id, size_t count) {
  std::string titles;
  for (int round = 0; round < 600; ++round) {
    Json listed = answer_of(testing::ask_channel(child, id++, "knowledge:list", Json::object()));
    titles.clear();
    if (listed.is_array())
      for (const Json& note : listed) titles += note.value("title", std::string()) + ";";
    if (listed.is_array() && listed.size() == count) return titles;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return titles;
}

// The space's "knowledge" kept elsewhere by the person's own link: once it
// is trusted, the notes written through it are listed, and after a restart.
TEST(TrustedLinkProgram, NotesBehindATrustedKnowledgeLinkAreListedAlsoAfterARestart) {
  testing::TempEnv env;
  const fs::path target = fs::canonical(env.root()) / "Dropbox" / "knowledge";
  fs::create_directories(target);
  const fs::path place = env.home() / ".zarvo" / "spaces" / "default" / "knowledge";
  fs::create_directories(place.parent_path());
  fs::create_symlink(target, place);

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  int id = 1;
  Json described =
      answer_of(testing::ask_channel(child, id++, "workspace:describe-folder-link", {{"name", "knowledge"}}));
  Json trusted = answer_of(
      testing::ask_channel(child, id++, "workspace:trust-link",
                           {{"name", "knowledge"}, {"identity", described.value("identity", std::string())}}));
  ASSERT_EQ(trusted.value("success", false), true) << trusted.dump();
  for (const char* title : {"定价心得", "评论区的吐槽"}) {
    Json added =
        answer_of(testing::ask_channel(child, id++, "knowledge:ingest-entry",
                                       {{"kind", "text-note"},
                                        {"content", {{"title", title}, {"text", std::string(title) + "的笔记"}}}}));
    EXPECT_EQ(added.value("success", false), true) << added.dump();
  }
  size_t written = 0;
  for (const auto& entry : fs::recursive_directory_iterator(target))
    if (entry.path().filename() == "meta.json") ++written;
  EXPECT_EQ(written, 2u);
  const std::string before = listed_titles(child, id, 2);
  EXPECT_NE(before.find("定价心得"), std::string::npos) << before;
  EXPECT_NE(before.find("评论区的吐槽"), std::string::npos) << before;
  EXPECT_EQ(testing::finish_headless(child).exit_code, 0);

  child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  id = 1;
  const std::string after = listed_titles(child, id, 2);
  EXPECT_NE(after.find("定价心得"), std::string::npos) << after;
  EXPECT_NE(after.find("评论区的吐槽"), std::string::npos) << after;
  EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
}

}  // namespace
}  // namespace zarvo
