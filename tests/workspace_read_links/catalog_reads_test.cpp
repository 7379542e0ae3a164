// A link the agent's commands leave in the workspace in place of one of the
// space's catalogs, or of a folder above it, leads none of the reads of a
// start to the person's files. Each row writes one catalog with the plain
// text in it, puts a link to the person's marked copy (or to a folder of
// theirs holding it) in its place and then reads the space as a restart
// does, the subjects as the model's `assets.search` does, and deletes a note
// as the window does: nothing of the mark reaches the store or an answer,
// the link stays, and what it leads to stays. The same row without the link
// still reads the plain text.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agent_host/tool_executor.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/workflow_channel_chain.h"
#include "records/record.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/operate_app_cli.h"
#include "workspace/workspace_snapshot.h"
#include "workspace_read_links/read_links_support.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::answer_text;
using testing::kMark;
using testing::kPlain;
using testing::LinkTo;
using testing::write_file;

const std::string kText(kPlain);

// The store's whole text after a start has read the space's folders into it.
std::string store_after_restart(AppState& state, const fs::path& root) {
  Result<AppStore> copy = with_store(state, [](const AppStore& store) { return store; });
  if (!copy.ok()) return copy.error();
  apply_workspace_snapshot(*copy, load_workspace_snapshot(root));
  return json_compact_text(record_to_value(*copy));
}

Result<Json> search_assets(AppState& state) {
  InteractiveToolContext ctx{state, "chat", std::nullopt, std::nullopt};
  return operate_app_cli(ctx, Json{{"action", "assets.search"}, {"payload", Json{{"query", ""}}}});
}

Result<Json> delete_note(AppState& state) {
  return dispatch_ipc_channel(state, "knowledge:delete", Json("n1"), ChannelCaller::Window);
}

// One catalog of the space, written with the plain text.
struct Catalog {
  std::string name;
  // The catalog's file relative to the workspace root, and its text.
  fs::path file;
  std::string text;
  // The folders above it to put a link in place of, besides the file.
  std::vector<fs::path> folders;
  // Whether `assets.search` answers it, and whether it is a note.
  bool searched = false;
  bool note = false;
};

std::vector<Catalog> catalogs() {
  const Json subjects = {{"subjects", Json::array({{{"id", "s1"}, {"name", "主体 " + kText}}})}};
  const Json categories = {{"categories", Json::array({{{"id", "c1"}, {"name", "分类 " + kText}}})}};
  const Json memories = {
      {"memories",
       Json::array({{{"id", "m1"}, {"content", kText}, {"type", "fact"}, {"tags", Json::array()}, {"createdAt", 1}}})}};
  const Json history = {{"items", Json::array({{{"id", "h1"},
                                                {"memoryId", "m1"},
                                                {"originId", "m1"},
                                                {"action", "add"},
                                                {"reason", kText},
                                                {"timestamp", 1}}})}};
  const Json media = {{"assets", Json::array({{{"id", "a1"}, {"title", kText}, {"prompt", kText}}})}};
  const Json covers = {{"assets", Json::array({{{"id", "k1"}, {"title", kText}, {"prompt", kText}}})}};
  const Json runner = {{"scheduledTasks", {{"t1", {{"id", "t1"}, {"name", kText}}}}}};
  const Json sources = {{"sources", Json::array({{{"id", "d1"}, {"name", kText}, {"rootPath", "/nowhere"}}})}};
  return {
      {"the subject catalog", "assets/catalog.json", subjects.dump(), {"assets"}, true},
      {"the subject categories", "assets/categories.json", categories.dump(), {"assets"}, true},
      {"the older subject catalog", "subjects/catalog.json", subjects.dump(), {"subjects"}, true},
      {"an advisor's config", "advisors/a1/config.json", Json{{"name", kText}}.dump(), {"advisors/a1", "advisors"}},
      {"an advisor's knowledge", "advisors/a1/knowledge/" + kText + ".md", "知识", {"advisors/a1/knowledge"}},
      {"a chat room",
       "chatrooms/r1.json",
       Json{{"id", "r1"}, {"name", kText}, {"messages", Json::array({{{"id", "x"}, {"content", kText}}})}}.dump(),
       {"chatrooms"}},
      {"the memory catalog", "memory/catalog.json", memories.dump(), {"memory"}},
      {"the memory history", "memory/history.json", history.dump(), {"memory"}},
      {"the media catalog", "media/catalog.json", media.dump(), {"media"}},
      {"the cover catalog", "cover/catalog.json", covers.dump(), {"cover"}},
      {"a note's meta",
       "knowledge/redbook/n1/meta.json",
       Json{{"id", "n1"}, {"title", kText}, {"content", kText}}.dump(),
       {"knowledge/redbook/n1", "knowledge/redbook", "knowledge"},
       false,
       true},
      {"a note's text", "knowledge/zhihu/n1/content.md", kText, {}, false, false},
      {"an author",
       "knowledge/authors/u1/meta.json",
       Json{{"name", kText}}.dump(),
       {"knowledge/authors/u1", "knowledge/authors"}},
      {"the document sources", "knowledge/docs/sources.json", sources.dump(), {"knowledge/docs"}},
      {"an imported document folder",
       "knowledge/docs/imported/" + kText + "/a.md",
       "文档",
       {"knowledge/docs/imported/" + kText, "knowledge/docs/imported"}},
      {"the runner state", "torvane/background-runner.json", runner.dump(), {"torvane"}},
      {"a work item", "torvane/work-items/w1.json", Json{{"id", "w1"}, {"title", kText}}.dump(), {"torvane/work-items"}},
  };
}

// What one act answered and what the store holds after it.
struct Outcome {
  std::string answer;
  std::string store;
  bool link_left = false;
  bool target_left = false;
};

Outcome run_row(const Catalog& catalog, const fs::path& link_at, LinkTo link_to,
                const std::function<Result<Json>(AppState&)>& act) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  Outcome outcome;
  auto root = workspace_root(*state);
  if (!root.ok()) {
    ADD_FAILURE() << root.error();
    return outcome;
  }
  write_file(*root / catalog.file, catalog.text);
  // A note's text is read only when its meta holds none; an advisor's
  // knowledge is listed only for an advisor with its config.
  if (catalog.file.filename() == "content.md")
    write_file(*root / catalog.file.parent_path() / "meta.json", Json{{"id", "n1"}, {"title", "笔记"}}.dump());
  if (catalog.file.string().starts_with("advisors/a1/knowledge"))
    write_file(*root / "advisors" / "a1" / "config.json", Json{{"name", "成员"}}.dump());
  const fs::path place = *root / link_at;
  const fs::path person = env.home() / "Private";
  testing::plant_link(place, link_at, person, link_to);
  if (act) outcome.answer = answer_text(act(*state));
  outcome.store = store_after_restart(*state, *root);
  std::error_code ec;
  outcome.link_left = fs::is_symlink(fs::symlink_status(place, ec));
  outcome.target_left = link_to == LinkTo::Nothing || !testing::files_holding(person, kMark).empty();
  return outcome;
}

std::vector<fs::path> places_of(const Catalog& catalog) {
  std::vector<fs::path> places{catalog.file};
  places.insert(places.end(), catalog.folders.begin(), catalog.folders.end());
  return places;
}

TEST(CatalogReadLinks, NoCatalogReadAtStartFollowsALinkTheAgentLeft) {
  install_workflow_channel_chain_for_agent();
  for (const Catalog& catalog : catalogs()) {
    for (const fs::path& place : places_of(catalog)) {
      for (LinkTo link_to : {LinkTo::MarkedCopy, LinkTo::FolderHoldingIt}) {
        SCOPED_TRACE(catalog.name + " with a link at " + place.string() +
                     (link_to == LinkTo::MarkedCopy ? ", to the marked copy" : ", to a folder holding it"));
        std::vector<std::pair<std::string, std::function<Result<Json>(AppState&)>>> acts = {{"restart", nullptr}};
        if (catalog.searched) acts.push_back({"assets.search (model)", search_assets});
        for (const auto& [act_name, act] : acts) {
          SCOPED_TRACE(act_name);
          const Outcome outcome = run_row(catalog, place, link_to, act);
          EXPECT_EQ(outcome.answer.find(kMark), std::string::npos) << outcome.answer.substr(0, 2000);
          EXPECT_EQ(outcome.store.find(kMark), std::string::npos) << "the store holds the mark";
          EXPECT_TRUE(outcome.link_left);
        }
      }
    }
  }
}

TEST(CatalogReadLinks, ThePlainCatalogsAreStillRead) {
  install_workflow_channel_chain_for_agent();
  for (const Catalog& catalog : catalogs()) {
    SCOPED_TRACE(catalog.name);
    const Outcome outcome = run_row(catalog, catalog.file, LinkTo::Nothing, nullptr);
    EXPECT_NE(outcome.store.find(kPlain), std::string::npos)
        << "the store lacks the plain text: " << outcome.store.substr(0, 300);
    if (catalog.searched) {
      const Outcome searched = run_row(catalog, catalog.file, LinkTo::Nothing, search_assets);
      if (catalog.file.filename() == "catalog.json") {
        EXPECT_NE(searched.answer.find(kPlain), std::string::npos) << searched.answer.substr(0, 2000);
      }
    }
  }
}

// A note whose folder (its meta.json, its platform's folder) is a link is no
// note of the space; its deletion is refused with the link's reason, the
// link stays and so does everything it leads to.
TEST(CatalogReadLinks, ANoteWhoseFolderIsALinkIsNotDeletedThroughIt) {
  const Catalog note = catalogs()[10];
  ASSERT_TRUE(note.note);
  for (const fs::path& place :
       {fs::path("knowledge/redbook/n1/meta.json"), fs::path("knowledge/redbook/n1"), fs::path("knowledge/redbook")}) {
    for (LinkTo link_to : {LinkTo::MarkedCopy, LinkTo::FolderHoldingIt}) {
      SCOPED_TRACE(place.string() +
                   (link_to == LinkTo::MarkedCopy ? ", to the marked copy" : ", to a folder holding it"));
      const Outcome outcome = run_row(note, place, link_to, delete_note);
      EXPECT_NE(outcome.answer.find("是一个链接"), std::string::npos) << outcome.answer;
      EXPECT_EQ(outcome.answer.find(kMark), std::string::npos) << outcome.answer;
      EXPECT_TRUE(outcome.link_left);
      EXPECT_TRUE(outcome.target_left) << "what the link leads to was removed";
    }
  }
  const Outcome plain = run_row(note, note.file, LinkTo::Nothing, delete_note);
  EXPECT_NE(plain.answer.find("\"success\":true"), std::string::npos) << plain.answer;
  EXPECT_EQ(plain.store.find(kPlain), std::string::npos) << "the plain note was deleted";
}

}  // namespace
}  // namespace zarvo
