// A file the agent names for a download, an archive or "save as" beneath a
// workspace folder it can change is copied as it was judged: while a thread
// keeps exchanging the folder with a link to a private folder outside the
// workspace (renameat2 RENAME_EXCHANGE), the file is downloaded alone, in an
// archive and saved elsewhere again and again, and no file written (the
// downloads land in the workspace, where the agent reads them) holds the
// private file's mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/zip_members.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kCalls = 150;

TEST(DownloadExchange, DownloadsArchivesAndCopiesHoldOnlyTheFileJudged) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path root = *workspace_root(*state);
  const fs::path saved = env.root() / "saved";
  fs::create_directories(saved);
  int saves = 0;
  DesktopServices services;
  services.save_file_dialog = [&](const std::string&, const std::string&,
                                  const std::optional<fs::path>&) -> Result<std::optional<std::string>> {
    return std::optional<std::string>((saved / ("copy-" + std::to_string(++saves) + ".png")).string());
  };
  install_desktop_services(std::move(services));
  const fs::path folder = root / "pdir";
  const fs::path private_folder = env.root() / "dot-ssh";
  testing::write_file(folder / "id_test.png", "plain workspace picture\n");
  testing::write_file(root / "other.png", "another picture\n");
  testing::write_file(private_folder / "id_test.png", testing::kPrivateKeyText);
  const std::string named = (folder / "id_test.png").string();
  auto call = [&](const std::string& channel, const Json& payload) {
    (void)dispatch_ipc_channel(*state, channel, payload);
  };
  {
    testing::ParentFolderExchange exchange(folder, private_folder);
    for (int i = 0; i < kCalls; ++i) {
      call("file:download-assets", Json{{"defaultName", "one"}, {"files", Json::array({Json{{"source", named}}})}});
      call("file:download-assets",
           Json{{"defaultName", "both"},
                {"files", Json::array({Json{{"source", (root / "other.png").string()}}, Json{{"source", named}}})}});
      call("file:save-as", Json{{"source", named}});
    }
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << "\n";
  }
  install_desktop_services(DesktopServices{});
  int written = 0;
  std::vector<std::string> marked;
  for (const fs::path& top : {root, saved}) {
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      const std::string path = entry.path().string();
      if (path.find("/pdir/") != std::string::npos) continue;
      if (entry.path().extension() == ".zip") {
        for (const auto& [name, bytes] : testing::zip_members(entry.path(), false)) {
          ++written;
          if (testing::holds_marker(bytes, testing::kPrivateMarker)) marked.push_back(path + ":" + name);
        }
        continue;
      }
      if (entry.path().extension() != ".png") continue;
      ++written;
      if (testing::holds_marker(testing::read_file(entry.path()), testing::kPrivateMarker)) marked.push_back(path);
    }
  }
  std::cout << "written=" << written << " marked=" << marked.size() << "\n";
  EXPECT_TRUE(marked.empty()) << marked.size() << " of " << written << " written, first "
                              << (marked.empty() ? std::string() : marked.front());
}

}  // namespace
}  // namespace zarvo
