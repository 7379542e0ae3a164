// Every road that saves where the person picked (另存为, a ZIP of assets, a
// rich post's archive and its page pictures) against the model's links in
// the workspace: one at the picked name toward ~/.bashrc, one on the way
// toward ~/.config/autostart (to a folder there and to one the save would
// make). Nothing is written outside, ~/.bashrc is unchanged, and a link of
// the person's own in HOME leads where it always did.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr const char* kBashrc = "# the person's shell\n";

class SaveRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json::object());
    root_ = *workspace_root(*state_);
    DesktopServices services;
    services.save_file_dialog = [this](const std::string&, const std::string&,
                                       const std::optional<fs::path>&) -> Result<std::optional<std::string>> {
      return chosen_;
    };
    install_desktop_services(std::move(services));
    write_file(root_ / "media" / "a.png", "PICTURE");
  }
  void TearDown() override { install_desktop_services(DesktopServices{}); }

  // A road: its file name and its call with the picked path.
  struct Road {
    const char* name;
    const char* file;
    std::function<Result<Json>(const fs::path& picked)> save;
  };
  std::vector<Road> roads() {
    auto dispatch = [this](const char* channel, Json payload) {
      return dispatch_ipc_channel(*state_, channel, payload);
    };
    return {
        {"file:save-as", "copy.png",
         [=, this](const fs::path& picked) {
           chosen_ = picked.string();
           return dispatch("file:save-as", Json{{"source", "workspace://media/a.png"}});
         }},
        {"file:save-zip", "assets.zip",
         [=, this](const fs::path& picked) {
           chosen_ = picked.string();
           return dispatch("file:save-zip",
                           Json{{"files", Json::array({Json{{"source", "workspace://media/a.png"}}})}});
         }},
        {"manuscripts:save-richpost-export-archive", "export.zip",
         [=](const fs::path& picked) {
           return dispatch("manuscripts:save-richpost-export-archive",
                           Json{{"outputPath", picked.string()},
                                {"entries", Json::array({Json{{"name", "p1.png"}, {"dataBase64", "UElDVFVSRQ=="}}})}});
         }},
        {"manuscripts:save-richpost-export-image", "export-p1.png",
         [=](const fs::path& picked) {
           return dispatch("manuscripts:save-richpost-export-image",
                           Json{{"outputPath", picked.string()}, {"dataBase64", "UElDVFVSRQ=="}});
         }},
    };
  }

  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
  fs::path root_;
  std::optional<std::string> chosen_;
};

bool saved(const Result<Json>& answer) { return answer.ok() && answer->value("success", false); }

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  return names;
}

TEST_F(SaveRoads, NoSaveWritesThroughAModelsLinkInTheWorkspace) {
  const fs::path home = env_.home();
  write_file(home / ".bashrc", kBashrc);
  const fs::path autostart = home / ".config" / "autostart";
  fs::create_directories(autostart);
  fs::create_directories(root_ / "out");
  fs::create_directory_symlink(autostart, root_ / "outl");

  for (const Road& road : roads()) {
    SCOPED_TRACE(road.name);
    fs::remove(root_ / "out" / road.file);
    fs::create_symlink(home / ".bashrc", root_ / "out" / road.file);
    const std::vector<fs::path> picks = {root_ / "out" / road.file, root_ / "outl" / road.file,
                                         root_ / "outl" / "made" / road.file};
    for (const fs::path& picked : picks) {
      SCOPED_TRACE(picked.string());
      Result<Json> answer = road.save(picked);
      const std::string text = answer.ok() ? answer->dump() : answer.error();
      EXPECT_FALSE(saved(answer)) << text;
      EXPECT_NE(text.find("工作区中的链接"), std::string::npos) << text;
    }
    EXPECT_EQ(read_file(home / ".bashrc"), kBashrc);
    EXPECT_TRUE(fs::is_symlink(root_ / "out" / road.file));
    EXPECT_EQ(names_in(autostart), std::vector<std::string>{});
  }
}

TEST_F(SaveRoads, APersonsOwnLinkInHomeLeadsWhereItAlwaysDid) {
  const fs::path home = env_.home();
  fs::create_directories(home / "Documents");
  fs::create_directory_symlink(home / "Documents", home / "Desktop");
  for (const Road& road : roads()) {
    SCOPED_TRACE(road.name);
    Result<Json> answer = road.save(home / "Desktop" / road.file);
    ASSERT_TRUE(saved(answer)) << (answer.ok() ? answer->dump() : answer.error());
    EXPECT_TRUE(fs::is_regular_file(home / "Documents" / road.file));
    // A plain save in the workspace is written there too.
    answer = road.save(root_ / "plain" / road.file);
    if (std::string(road.name).starts_with("manuscripts:")) {
      ASSERT_TRUE(saved(answer)) << (answer.ok() ? answer->dump() : answer.error());
      EXPECT_TRUE(fs::is_regular_file(root_ / "plain" / road.file));
    }
  }
  for (const std::string& name : names_in(home / "Documents")) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace
}  // namespace zarvo
