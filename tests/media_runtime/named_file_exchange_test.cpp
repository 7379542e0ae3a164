// A file the model names beneath a workspace folder it can change is read as
// it was judged. While a thread keeps exchanging the folder with a link to a
// private folder outside the workspace (renameat2 RENAME_EXCHANGE), each
// action reads "<ws>/pdir/id_test.png" again and again: a video request's
// reference inlined for the submit body, a cover template's image copied
// into the cover folder, a text preview. No answer and no copy ever holds
// the private file's mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "app_state/workspace.h"
#include "file_refs/file_preview.h"
#include "media/cover_templates.h"
#include "media_runtime/job_reference_seals.h"
#include "media_runtime/video_reference_inputs.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::holds_marker;

constexpr int kCalls = 300;

class NamedFileExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    workspace = *workspace_root(*state);
    folder = workspace / "pdir";
    private_folder = env.root() / "dot-ssh";
    const std::string plain = "plain workspace picture text\n";
    for (const char* name : {"id_test.png", "id_test.txt"}) {
      testing::write_file(folder / name, plain);
      testing::write_file(private_folder / name, testing::kPrivateKeyText);
    }
  }

  // Every file of the workspace that holds the mark.
  std::vector<std::string> marked_files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(workspace, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
      if (holds_marker(testing::read_file(it->path()), testing::kPrivateMarker)) out.push_back(it->path().string());
    }
    return out;
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path workspace;
  fs::path folder;
  fs::path private_folder;
};

TEST_F(NamedFileExchange, AVideoReferenceIsInlinedOnlyFromTheFileJudged) {
  const std::string named = (folder / "id_test.png").string();
  int inlined = 0;
  int leaked = 0;
  {
    testing::ParentFolderExchange exchange(folder, private_folder);
    for (int i = 0; i < kCalls; ++i) {
      auto answer = inline_video_reference(named, job_reference_gate(*state, Json::object()));
      if (!answer.ok() || !answer->starts_with("data:")) continue;
      ++inlined;
      if (holds_marker(*answer, testing::kPrivateMarker)) ++leaked;
    }
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " inlined=" << inlined << " leaked=" << leaked << "\n";
  }
  EXPECT_EQ(leaked, 0) << "of " << inlined << " inlined";
  // The folder in place, the reference is inlined as ever.
  auto answer = inline_video_reference(named, job_reference_gate(*state, Json::object()));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->starts_with("data:")) << *answer;
}

TEST_F(NamedFileExchange, ACoverTemplateImageIsCopiedOnlyFromTheFileJudged) {
  const std::string named = (folder / "id_test.png").string();
  int copied = 0;
  {
    testing::ParentFolderExchange exchange(folder, private_folder);
    for (int i = 0; i < kCalls; ++i)
      if (import_template_image(*state, named, "tpl").ok()) ++copied;
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " copied=" << copied << "\n";
  }
  const std::vector<std::string> marked = marked_files();
  EXPECT_TRUE(marked.empty()) << marked.size() << " of " << copied << " copies hold the mark, first "
                              << (marked.empty() ? "" : marked.front());
  EXPECT_TRUE(import_template_image(*state, named, "tpl").ok());
}

TEST_F(NamedFileExchange, APreviewShowsOnlyTheTextOfTheFileJudged) {
  const std::string named = (folder / "id_test.txt").string();
  int shown = 0;
  int leaked = 0;
  {
    testing::ParentFolderExchange exchange(folder, private_folder);
    for (int i = 0; i < kCalls; ++i) {
      auto preview = build_file_preview(*state, named);
      if (!preview.ok() || !(*preview)["previewText"].is_string()) continue;
      ++shown;
      if (holds_marker((*preview)["previewText"].get<std::string>(), testing::kPrivateMarker)) ++leaked;
    }
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " shown=" << shown << " leaked=" << leaked << "\n";
  }
  EXPECT_EQ(leaked, 0) << "of " << shown << " shown";
  auto preview = build_file_preview(*state, named);
  ASSERT_TRUE(preview.ok()) << preview.error();
  EXPECT_EQ((*preview)["previewText"], "plain workspace picture text\n");
}

}  // namespace
}  // namespace zarvo
