// A picture a rich post's page names beneath a workspace folder the agent
// can change is drawn as it was judged: while a thread keeps exchanging the
// folder with a link to a private folder outside the workspace (renameat2
// RENAME_EXCHANGE), the page is drawn again and again, the stand-in renderer
// reading each picture the way the real one's scheme does, and no picture
// it was handed holds the private file's mark.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "commands/system/desktop_services.h"
#include "helpers/text_encodings.h"
#include "shell/richpost_page_source.h"
#include "shell/richpost_render_command.h"
#include "support/parent_exchange.h"
#include "support/test_pictures.h"
#include "../manuscripts/manuscripts_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

constexpr int kDraws = 300;

class RichpostMediaExchange : public testing::ManuscriptsHome {
 protected:
  void SetUp() override {
    ManuscriptsHome::SetUp();
    post_ = root_ / "trip.zpost";
    write_file(post_ / "manifest.json", R"({"packageKind": "post"})");
    write_file(post_ / "content.md", "# Day one\n\nWe walked.");
    ASSERT_TRUE(ok("manuscripts:render-richpost-pages", {{"filePath", "trip.zpost"}}).value("success", false));
    folder_ = root_.parent_path() / "pdir";
    private_folder_ = env_.root() / "dot-ssh";
    testing::write_png(folder_ / "id_test.png", 4, 4);
    write_file(private_folder_ / "id_test.png", testing::kPrivateKeyText);
    write_file(post_ / "pages" / "page-009.html", "<img src=\"file://" + (folder_ / "id_test.png").string() + "\">");
    DesktopServices services;
    services.render_richpost_pages = [this](const RichpostRenderBatch& batch) -> Result<std::vector<std::string>> {
      std::vector<std::string> out;
      for (const fs::path& page : batch.page_files) {
        std::string drawn;
        for (const fs::path& media : richpost_media_paths(testing::read_file(page))) {
          auto served = resolve_richpost_address(batch, "zarvo-richpost://media" + media.string());
          if (!served.ok()) continue;
          auto bytes = read_richpost_served_bytes(*served, 1 << 20);
          if (bytes.ok()) drawn += *bytes;
        }
        out.push_back(std::move(drawn));
      }
      return out;
    };
    install_desktop_services(std::move(services));
  }
  void TearDown() override { install_desktop_services(DesktopServices{}); }

  Result<Json> draw() {
    WindowCall call;
    call.command = "render_richpost_pages";
    call.args = Json{{"filePath", "trip.zpost"}, {"pageIds", {"page-009"}}};
    return render_richpost_pages_command(*state_, call);
  }

  fs::path post_;
  fs::path folder_;
  fs::path private_folder_;
};

TEST_F(RichpostMediaExchange, APictureIsDrawnOnlyFromTheFileJudged) {
  int drawn = 0;
  int leaked = 0;
  {
    testing::ParentFolderExchange exchange(folder_, private_folder_);
    for (int i = 0; i < kDraws; ++i) {
      auto answer = draw();
      if (!answer.ok()) continue;
      std::string picture = decode_base64_lenient((*answer)["pages"][0]["pngBase64"].get<std::string>()).value();
      if (picture.empty()) continue;
      ++drawn;
      if (testing::holds_marker(picture, testing::kPrivateMarker)) ++leaked;
    }
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " drawn=" << drawn << " leaked=" << leaked << "\n";
  }
  EXPECT_EQ(leaked, 0) << "of " << drawn << " drawn";
  auto answer = draw();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(decode_base64_lenient((*answer)["pages"][0]["pngBase64"].get<std::string>()).value(),
            testing::png_bytes(4, 4));
}

}  // namespace
}  // namespace zarvo
