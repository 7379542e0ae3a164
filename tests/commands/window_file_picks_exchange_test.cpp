// What the person picks in the window is opened one part of its path at a
// time: while the model's command keeps exchanging a workspace folder with a
// link to a private folder (renameat2 RENAME_EXCHANGE), the window's 导入文件,
// chat attachments (text and picture), 媒体库's import and a member's
// knowledge upload and avatar of a file in that folder never copy, stage,
// index or answer the private file; a link left in the workspace is refused
// with the reason on every road (a plugin archive's install too); a link the
// person made in HOME is followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

// The files the fake dialog "chooses".
struct ChosenFiles {
  std::mutex mutex;
  std::vector<std::string> paths;
};

ChosenFiles& chosen() {
  static ChosenFiles files;
  return files;
}

void choose(std::vector<std::string> paths) {
  std::lock_guard lock(chosen().mutex);
  chosen().paths = std::move(paths);
}

class WindowFilePicks : public ::testing::Test {
 protected:
  void SetUp() override {
    DesktopServices services;
    services.open_file_dialog = [](const std::string&, bool, bool) -> Result<std::vector<std::string>> {
      std::lock_guard lock(chosen().mutex);
      return chosen().paths;
    };
    install_desktop_services(services);
    state = testing::make_test_app_state(env, Json::object());
    ws = workspace_root(*state).value();
    picks = ws / "picks";
    write_file(picks / "note.txt", "own words of the workspace\n");
    testing::write_png(picks / "photo.png", 6, 4, 1);
    private_folder = env.home() / "Private";
    write_file(private_folder / "note.txt", testing::kPrivateKeyText);
    write_file(private_folder / "photo.png", testing::kPrivateKeyText);
    auto made = dispatch_ipc_channel(*state, "advisors:create", Json{{"name", "成员"}});
    ASSERT_TRUE(made.ok()) << made.error();
    advisor = made.value().value("id", "");
  }
  void TearDown() override { install_desktop_services(DesktopServices{}); }

  // One pick of `file` on the road `round` names; its answer (or error) as text.
  std::string pick(int round, const fs::path& file) {
    const std::string name = file.string();
    Result<Json> answer = Error{"no road"};
    switch (round % 6) {
      case 0:
        choose({name});
        answer = dispatch_ipc_channel(*state, "knowledge:docs:add-files", Json::object());
        break;
      case 1: answer = dispatch_ipc_channel(*state, "chat:create-path-attachment", Json{{"path", name}}); break;
      case 2:
        choose({name});
        answer = dispatch_ipc_channel(*state, "media:import-files", Json::object());
        break;
      case 3:
        answer = dispatch_ipc_channel(*state, "advisors:upload-knowledge",
                                      Json{{"advisorId", advisor}, {"filePaths", Json::array({name})}});
        break;
      case 4:
        choose({name});
        answer = dispatch_ipc_channel(*state, "chat:pick-attachment", Json::object());
        break;
      default:
        choose({name});
        answer = dispatch_ipc_channel(*state, "advisors:select-avatar", Json::object());
        break;
    }
    return answer.ok() ? answer.value().dump() : "error: " + answer.error();
  }

  // The files of the workspace and the data folder holding the private mark.
  std::vector<std::string> copies_holding_private() {
    state->detached_work.wait_idle();
    std::vector<std::string> found = testing::files_holding_marker(ws);
    for (std::string& file : testing::files_holding_marker(env.app_data())) found.push_back(std::move(file));
    return found;
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path ws, picks, private_folder;
  std::string advisor;
};

TEST_F(WindowFilePicks, NoPickUnderTheExchangeReachesThePrivateFile) {
  constexpr int kPicks = 36;
  int answered = 0;
  int answers_holding = 0;
  {
    testing::ParentFolderExchange exchange(picks, private_folder);
    for (int i = 0; i < kPicks; ++i) {
      const std::string answer = pick(i, picks / (i % 2 == 0 ? "note.txt" : "photo.png"));
      if (answer.rfind("error: ", 0) != 0) ++answered;
      if (testing::holds_marker(answer, testing::kPrivateMarker)) ++answers_holding;
    }
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " answered=" << answered << "\n";
  }
  const std::vector<std::string> holding = copies_holding_private();
  EXPECT_TRUE(holding.empty()) << holding.size() << " copies hold the private file, the first " << holding.front();
  EXPECT_EQ(answers_holding, 0);
}

TEST_F(WindowFilePicks, ALinkLeftInTheWorkspaceIsRefusedOnEveryRoad) {
  const fs::path planted = ws / "planted";
  fs::create_directory_symlink(private_folder, planted);
  fs::create_symlink(private_folder / "photo.png", ws / "photo-link.png");
  for (int road = 0; road < 6; ++road) {
    for (const fs::path& file : {planted / "note.txt", planted / "photo.png", ws / "photo-link.png"}) {
      SCOPED_TRACE("road " + std::to_string(road) + " " + file.string());
      const std::string answer = pick(road, file);
      EXPECT_FALSE(testing::holds_marker(answer, testing::kPrivateMarker)) << answer;
      EXPECT_NE(answer.find("的路径经过工作区中的链接「"), std::string::npos) << answer;
      EXPECT_NE(answer.find("请直接选择它指向的文件"), std::string::npos) << answer;
    }
  }
  // A plugin archive picked through the link is not read either.
  write_file(private_folder / "kit.zip", testing::kPrivateKeyText);
  auto installed = dispatch_ipc_channel(*state, "plugins:install", Json{{"path", (planted / "kit.zip").string()}});
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("的路径经过工作区中的链接「" + planted.string() + "」"), std::string::npos)
      << installed.error();
  const std::vector<std::string> holding = copies_holding_private();
  EXPECT_TRUE(holding.empty()) << holding.size() << " copies hold the private file, the first " << holding.front();
}

TEST_F(WindowFilePicks, ThePersonsOwnLinkInHomeIsFollowed) {
  const fs::path own_link = env.home() / "Private-link";
  fs::create_directory_symlink(private_folder, own_link);
  for (int road = 0; road < 6; ++road) {
    SCOPED_TRACE("road " + std::to_string(road));
    const fs::path file = own_link / (road % 2 == 0 ? "note.txt" : "photo.png");
    const std::string answer = pick(road, file);
    EXPECT_EQ(answer.rfind("error: ", 0), std::string::npos) << answer;
  }
  // Each road's copy holds what the person chose.
  EXPECT_FALSE(copies_holding_private().empty());
}

}  // namespace
}  // namespace zarvo
