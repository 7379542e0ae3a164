// A workspace folder renamed or deleted while the app runs: every change is
// refused with one reason in the person's words, nothing is made at the old
// name, nothing is written into the folder where it went, and the window is
// told once; choosing the folder again in the settings brings the changes
// back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_state/workspace_root_standing.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string answer_text(const Result<Json>& answer) { return answer.ok() ? answer->dump() : answer.error(); }

bool answered_success(const Result<Json>& answer) {
  if (!answer.ok()) return false;
  if (!answer->is_object()) return true;
  return answer->value("success", true) == true && !answer->contains("error");
}

// Every entry below `top`, by name: its kind and a file's bytes.
std::map<std::string, std::string> tree_of(const fs::path& top) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().lexically_relative(top).generic_string();
    if (it->is_directory(ec)) tree[name] = "folder";
    else tree[name] = testing::read_file(it->path());
  }
  return tree;
}

struct Change {
  std::string name;
  std::function<Result<Json>(AppState&, int)> act;
};

// 媒体库's import of a file the person picks outside the workspace.
Result<Json> import_picked(AppState& state, const fs::path& picked) {
  const DesktopServices previous = current_desktop_services();
  DesktopServices picking = previous;
  picking.open_file_dialog = [picked](const std::string&, bool, bool) -> Result<std::vector<std::string>> {
    return std::vector<std::string>{picked.string()};
  };
  install_desktop_services(picking);
  Result<Json> answer = dispatch_ipc_channel(state, "media:import-files", Json::object(), ChannelCaller::Window);
  install_desktop_services(previous);
  return answer;
}

// Six kinds of change, each made the `n`th time with names of its own.
std::vector<Change> changes() {
  auto window = [](AppState& state, std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(state, channel, payload, ChannelCaller::Window);
  };
  return {
      {"memory add",
       [=](AppState& s, int n) {
         return window(s, "memory:add", Json{{"content", "记住第 " + std::to_string(n) + " 件事"}});
       }},
      {"skill created",
       [=](AppState& s, int n) {
         return window(s, "skills:create", Json{{"name", "skill-" + std::to_string(n)}});
       }},
      {"media import",
       [](AppState& s, int n) {
         const fs::path picked = s.store_path.parent_path() / ("picked-" + std::to_string(n) + ".txt");
         testing::write_file(picked, "the person's file");
         return import_picked(s, picked);
       }},
      {"manuscript created",
       [=](AppState& s, int n) {
         return window(s, "manuscripts:create-file",
                       Json{{"parentPath", ""}, {"name", "draft-" + std::to_string(n) + ".md"}, {"content", "x"}});
       }},
      {"note captured",
       [](AppState& s, int n) {
         return dispatch_ipc_channel(s, "knowledge:ingest-entry",
                                     Json{{"kind", "xhs-note"},
                                          {"source", {{"sourceUrl", "https://example.com/post/" + std::to_string(n)}}},
                                          {"content", {{"title", "笔记"}, {"text", "words"}}}},
                                     ChannelCaller::Outside);
       }},
      {"product saved",
       [=](AppState& s, int n) {
         return window(s, "brand-workspace:product:upsert", Json{{"name", "商品 " + std::to_string(n)}});
       }},
  };
}

// A state whose workspace is a folder chosen in the settings, as the person
// chooses one, with the window's events recorded.
struct ChosenWorkspace {
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path chosen = env.home() / "Documents" / "Zarvo";
  fs::path moved = env.home() / "Documents" / "Zarvo-old";

  // The folder made and chosen: the settings' answer.
  Result<Json> choose() {
    fs::create_directories(chosen);
    return dispatch_ipc_channel(*state, "db:save-settings", Json{{"workspace_dir", chosen.string()}});
  }
};

enum class Loss { Renamed, Deleted };

void refuses_every_change_once_the_folder_went(Loss loss) {
  ChosenWorkspace w;
  std::unique_ptr<AppState>& state = w.state;
  const fs::path& chosen = w.chosen;
  const fs::path& moved = w.moved;
  auto saved = w.choose();
  ASSERT_TRUE(saved.ok()) << saved.error();

  // While the folder stands each change is made there.
  for (const Change& change : changes()) {
    SCOPED_TRACE(change.name);
    const Result<Json> answer = change.act(*state, 1);
    EXPECT_TRUE(answered_success(answer)) << answer_text(answer);
  }
  const auto made_before = tree_of(chosen);

  if (loss == Loss::Renamed) fs::rename(chosen, moved);
  else fs::remove_all(chosen);

  for (const Change& change : changes()) {
    SCOPED_TRACE(change.name);
    const Result<Json> answer = change.act(*state, 2);
    EXPECT_FALSE(answered_success(answer)) << answer_text(answer);
    EXPECT_NE(answer_text(answer).find(kWorkspaceRootLostText), std::string::npos) << answer_text(answer);
    EXPECT_FALSE(fs::exists(chosen)) << "made again at the old name";
  }
  if (loss == Loss::Renamed) {
    EXPECT_TRUE(tree_of(moved) == made_before) << "written in the moved folder";
  }
  // Told once, however many changes were refused.
  const auto told = w.sink->named(kWorkspaceRootLostEvent);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].payload().value("path", ""), chosen.string());
  EXPECT_EQ(told[0].payload().value("message", ""), kWorkspaceRootLostText);

  // A settings save that keeps the folder that went is refused as well.
  saved = dispatch_ipc_channel(*state, "db:save-settings", Json{{"workspace_dir", chosen.string()}});
  EXPECT_FALSE(saved.ok());
  EXPECT_FALSE(fs::exists(chosen));

  // The folder chosen again where it went, or one the person made again at
  // its name: changes are made there again.
  const fs::path again = loss == Loss::Renamed ? moved : chosen;
  fs::create_directories(again);
  saved = dispatch_ipc_channel(*state, "db:save-settings", Json{{"workspace_dir", again.string()}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  for (const Change& change : changes()) {
    SCOPED_TRACE(change.name);
    const Result<Json> answer = change.act(*state, 3);
    EXPECT_TRUE(answered_success(answer)) << answer_text(answer);
  }
  if (loss == Loss::Renamed) {
    EXPECT_FALSE(fs::exists(chosen));
  }
  EXPECT_TRUE(fs::is_regular_file(again / "memory" / "catalog.json"));
}

TEST(MovedWorkspaceRoot, EveryChangeIsRefusedOnceTheFolderWasRenamed) {
  refuses_every_change_once_the_folder_went(Loss::Renamed);
}

TEST(MovedWorkspaceRoot, EveryChangeIsRefusedOnceTheFolderWasDeleted) {
  refuses_every_change_once_the_folder_went(Loss::Deleted);
}

// A folder moved back to its name is the held one again: changes go on, and
// a second loss is told again.
TEST(MovedWorkspaceRoot, AFolderMovedBackIsUsedAgainAndASecondLossIsToldAgain) {
  ChosenWorkspace w;
  ASSERT_TRUE(w.choose().ok());
  const Change memory = changes()[0];
  fs::rename(w.chosen, w.moved);
  EXPECT_FALSE(answered_success(memory.act(*w.state, 1)));
  fs::rename(w.moved, w.chosen);
  const Result<Json> answer = memory.act(*w.state, 2);
  EXPECT_TRUE(answered_success(answer)) << answer_text(answer);
  fs::rename(w.chosen, w.moved);
  EXPECT_FALSE(answered_success(memory.act(*w.state, 3)));
  EXPECT_EQ(w.sink->named(kWorkspaceRootLostEvent).size(), 2u);
}

}  // namespace
}  // namespace zarvo
