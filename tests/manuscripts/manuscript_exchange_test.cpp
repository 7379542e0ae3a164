// A manuscript named by the window, the model or a local program is read and
// written only beneath the manuscripts root. While a thread keeps exchanging
// the folder "pdir" of the root with a link to a private folder outside the
// workspace (renameat2 RENAME_EXCHANGE), each channel works on "pdir/…" again
// and again (a listing walks it): no answer holds the private file's mark
// or names its files, and nothing is made, changed, moved or removed inside
// the private folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>

#include "commands/workflow_channel_chain.h"
#include "manuscripts_fixture.h"
#include "media/media_catalog.h"
#include "support/parent_exchange.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::holds_marker;

constexpr int kCalls = 150;
// Reads are cheap: more of them, so the old road's window is met in every run.
constexpr int kReads = 1000;

std::string source(int i) { return "pdir/s" + std::to_string(i) + ".md"; }

class ManuscriptExchange : public testing::ManuscriptsHome {
 protected:
  void SetUp() override {
    ManuscriptsHome::SetUp();
    folder_ = root_ / "pdir";
    private_folder_ = env_.root() / "dot-ssh";
    testing::write_file(folder_ / "id_test.md", "plain manuscript text\n");
    testing::write_file(private_folder_ / "id_test.md", testing::kPrivateKeyText);
    fs::create_directories(root_ / "other");
    plant_sources();
  }
  // "s<i>.md" in both folders: what a rename, move, upgrade or delete takes.
  void plant_sources() {
    for (int i = 0; i < kCalls; ++i) {
      const std::string name = "s" + std::to_string(i) + ".md";
      if (!fs::exists(folder_ / name)) testing::write_file(folder_ / name, "plain source\n");
      testing::write_file(private_folder_ / name, testing::kPrivateKeyText);
    }
    before_ = private_listing();
  }
  void TearDown() override { install_workflow_channel_chain(nullptr); }

  // Every entry of the private folder, with its text.
  std::set<std::string> private_listing() {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(private_folder_, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::string line = it->path().lexically_relative(private_folder_).string();
      if (it->is_regular_file(ec)) line += " = " + testing::read_file(it->path());
      out.insert(line);
    }
    return out;
  }
  // The private folder's entries that were not there before, and the ones gone.
  std::string private_changes() {
    std::set<std::string> now = private_listing();
    std::string out;
    for (const std::string& line : now)
      if (!before_.contains(line)) out += "+" + line + "\n";
    for (const std::string& line : before_)
      if (!now.contains(line)) out += "-" + line + "\n";
    return out;
  }
  // `calls` run while "pdir" is exchanged; the answers holding the mark.
  template <class Call>
  int run_exchanged(const char* what, Call call, int calls = kCalls) {
    int leaked = 0;
    int answered = 0;
    testing::ParentFolderExchange exchange(folder_, private_folder_);
    for (int i = 0; i < calls; ++i) {
      Result<Json> answer = call(i);
      if (!answer.ok()) continue;
      ++answered;
      if (holds_marker(answer->dump(), testing::kPrivateMarker)) ++leaked;
    }
    exchange.stop();
    const std::string changes = private_changes();
    std::cout << what << ": exchanges=" << exchange.exchanges() << " answered=" << answered << " leaked=" << leaked
              << " private changes=" << std::count(changes.begin(), changes.end(), '\n') << "\n";
    return leaked;
  }

  fs::path folder_;
  fs::path private_folder_;
  std::set<std::string> before_;
};

TEST_F(ManuscriptExchange, AReadAnswersOnlyTheManuscriptBeneathTheRoot) {
  EXPECT_EQ(run_exchanged(
                "manuscripts:read", [&](int) { return call("manuscripts:read", Json("pdir/id_test.md")); }, kReads),
            0);
  // The folder in place, the manuscript reads as ever.
  EXPECT_EQ(ok("manuscripts:read", Json("pdir/id_test.md"))["content"], "plain manuscript text\n");
}

TEST_F(ManuscriptExchange, AListingWalksOnlyTheFoldersBeneathTheRoot) {
  testing::write_file(private_folder_ / "secret-name.md", testing::kPrivateKeyText);
  before_ = private_listing();
  int named = 0;
  EXPECT_EQ(run_exchanged(
                "manuscripts:list",
                [&](int) {
                  auto answer = call("manuscripts:list", Json::object());
                  if (answer.ok() && answer->dump().find("secret-name") != std::string::npos) ++named;
                  return answer;
                },
                200),
            0);
  EXPECT_EQ(named, 0);
  EXPECT_TRUE(ok("manuscripts:list", Json::object()).dump().find("plain manuscript text") != std::string::npos);
}

TEST_F(ManuscriptExchange, TheModelsManuscriptsToolReadsOnlyBeneathTheRoot) {
  install_workflow_channel_chain_for_agent();
  auto tool = [&](const std::string& command, const Json& payload) {
    InteractiveToolContext ctx{*state_, "chat", std::nullopt, std::nullopt};
    return dispatch_app_cli_domain(ctx, command, payload);
  };
  EXPECT_EQ(run_exchanged(
                "manuscripts read (tool)", [&](int) { return tool("manuscripts read pdir/id_test.md", nullptr); },
                kReads),
            0);
  run_exchanged("manuscripts write (tool)", [&](int i) {
    return tool("manuscripts write --path pdir/t" + std::to_string(i) + ".md", Json{{"content", "tool text"}});
  });
  EXPECT_EQ(private_changes(), "");
  auto read = tool("manuscripts read pdir/id_test.md", nullptr);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_TRUE(read->dump().find("plain manuscript text") != std::string::npos) << read->dump();
}

// Each writing channel, asked again and again on a name under "pdir":
// nothing of the private folder is made, changed, moved or removed.
TEST_F(ManuscriptExchange, WritesStayBeneathTheRoot) {
  struct Case {
    const char* channel;
    std::function<Json(int)> payload;
  };
  const Case cases[] = {
      {"manuscripts:save",
       [](int i) {
         return Json{{"path", "pdir/w" + std::to_string(i) + ".md"}, {"content", "saved text"}};
       }},
      {"manuscripts:save",
       [](int) {
         return Json{{"path", "pdir/id_test.md"}, {"content", "overwritten"}};
       }},
      {"manuscripts:create-file",
       [](int i) {
         return Json{{"parentPath", "pdir"}, {"name", "c" + std::to_string(i)}, {"content", "new"}};
       }},
      {"manuscripts:create-file",
       [](int i) {
         return Json{{"parentPath", "pdir"}, {"name", "k" + std::to_string(i)}, {"kind", "article"}};
       }},
      {"manuscripts:create-folder",
       [](int i) {
         return Json{{"parentPath", "pdir"}, {"name", "f" + std::to_string(i)}};
       }},
      {"manuscripts:rename",
       [](int i) {
         return Json{{"oldPath", source(i)}, {"newName", "r" + std::to_string(i)}};
       }},
      {"manuscripts:move",
       [](int i) {
         return Json{{"sourcePath", source(i)}, {"targetDir", "other"}};
       }},
      {"manuscripts:upgrade-to-package",
       [](int i) {
         return Json{{"sourcePath", source(i)}};
       }},
      {"manuscripts:delete", [](int i) { return Json(source(i)); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_exchanged(c.channel, [&](int i) { return call(c.channel, c.payload(i)); }), 0) << c.channel;
    EXPECT_EQ(private_changes(), "") << c.channel << " " << c.payload(0).dump();
    plant_sources();
  }
  // Undisturbed, a save lands beneath the root as ever.
  ok("manuscripts:save", Json{{"path", "pdir/last.md"}, {"content", "last"}});
  EXPECT_EQ(text(folder_ / "last.md"), "last");
}

// The writers of a package's own files (the save's package update, the
// script, the post bindings and variants, a media binding, the rich-post
// pages, page plan and card preview), asked again and
// again on a package under "pdir": nothing of the private folder's package
// of the same name is made, changed or removed.
TEST_F(ManuscriptExchange, PackageWritersStayInTheOpenedPackage) {
  for (const fs::path& base : {folder_, private_folder_}) {
    testing::write_file(base / "post" / "manifest.json",
                        R"({"packageKind":"post","title":"Post","entry":"content.md"})");
    testing::write_file(base / "post" / "content.md", "post text\n");
    testing::write_file(base / "video" / "manifest.json",
                        R"({"packageKind":"video","title":"Video","entry":"script.md"})");
    testing::write_file(base / "video" / "script.md", "video script\n");
  }
  MediaAssetRecord asset;
  asset.id = "media-exchange-1";
  asset.source = "imported";
  asset.created_at = asset.updated_at = "1";
  ASSERT_TRUE(add_media_asset(*state_, {asset}).ok());
  ASSERT_TRUE(write_media_catalog(*state_).ok());
  before_ = private_listing();
  struct Case {
    const char* channel;
    std::function<Json(int)> payload;
  };
  const Case cases[] = {
      {"manuscripts:save",
       [](int i) {
         return Json{{"path", "pdir/post"}, {"content", "post text " + std::to_string(i)}};
       }},
      {"manuscripts:save",
       [](int i) {
         return Json{{"path", "pdir/video"}, {"content", "video script " + std::to_string(i)}};
       }},
      {"manuscripts:update-package-script",
       [](int i) {
         return Json{{"filePath", "pdir/video"}, {"content", "script " + std::to_string(i)}};
       }},
      {"manuscripts:update-post-bindings",
       [](int i) {
         return Json{{"filePath", "pdir/post"},
                     {"bindings", {{"targets", Json::array({{{"platform", "p" + std::to_string(i)}}})}}}};
       }},
      {"manuscripts:save-post-variant",
       [](int i) {
         return Json{{"filePath", "pdir/post"}, {"platform", "xhs"}, {"content", "variant " + std::to_string(i)}};
       }},
      {"media:bind",
       [](int i) {
         return Json{{"assetId", "media-exchange-1"},
                     {"manuscriptPath", "pdir/post"},
                     {"role", i % 2 == 0 ? "cover" : "image"}};
       }},
      {"manuscripts:render-richpost-pages",
       [](int i) {
         return Json{{"filePath", "pdir/post"}, {"fontScale", 1.0 + (i % 5) / 10.0}};
       }},
      {"manuscripts:apply-richpost-page-plan",
       [](int i) {
         return Json{{"filePath", "pdir/post"}, {"plan", {{"pages", Json::array()}, {"n", i}}}};
       }},
      {"manuscripts:save-richpost-card-preview",
       [](int i) {
         return Json{{"filePath", "pdir/post"}, {"dataBase64", i % 2 == 0 ? "iVBORw0KGgo=" : "iVBORw0KGgoA"}};
       }},
  };
  for (const Case& c : cases) {
    run_exchanged(
        c.channel, [&](int i) { return call(c.channel, c.payload(i)); }, 60);
    EXPECT_EQ(private_changes(), "") << c.channel << " " << c.payload(0).dump();
    before_ = private_listing();
  }
  // Undisturbed, each writes its package as ever, and the answers name the
  // package by its path.
  Json saved = ok("manuscripts:save", Json{{"path", "pdir/post"}, {"content", "last post"}});
  EXPECT_EQ(text(folder_ / "post" / "content.md"), "last post");
  ASSERT_TRUE(saved["state"]["richpostPagePlanFile"].is_string()) << saved.dump();
  EXPECT_EQ(fs::path(saved["state"]["richpostPagePlanFile"].get<std::string>()),
            folder_ / "post" / "richpost-page-plan.json");
  EXPECT_EQ(saved["state"]["contentMapFile"], (folder_ / "post" / "content-map.json").string());
  ok("manuscripts:update-package-script", Json{{"filePath", "pdir/video"}, {"content", "last script"}});
  EXPECT_EQ(text(folder_ / "video" / "script.md"), "last script");
  ok("manuscripts:save-post-variant", Json{{"filePath", "pdir/post"}, {"platform", "xhs"}, {"content", "v"}});
  EXPECT_EQ(text(folder_ / "post" / "variants" / "xhs.md"), "v");
  ok("media:bind", Json{{"assetId", "media-exchange-1"}, {"manuscriptPath", "pdir/post"}, {"role", "cover"}});
  EXPECT_TRUE(text(folder_ / "post" / "bindings.json").find("media-exchange-1") != std::string::npos);
  Json preview = ok("manuscripts:save-richpost-card-preview", Json{{"filePath", "pdir/post"}, {"dataBase64", "AAEC"}});
  EXPECT_EQ(preview["path"], (folder_ / "post" / "previews" / "card-first-page.png").string());
  EXPECT_EQ(text(folder_ / "post" / "previews" / "card-first-page.png"), std::string("\x00\x01\x02", 3));
  Json rendered = ok("manuscripts:render-richpost-pages", Json{{"filePath", "pdir/post"}, {"fontScale", 1.2}});
  EXPECT_EQ(rendered["state"]["richpostPagePlanFile"], (folder_ / "post" / "richpost-page-plan.json").string());
  EXPECT_EQ(rendered["state"]["richpostFontScale"], 1.2);
}

class ManuscriptLinks : public testing::ManuscriptsHome {};

// No link on a manuscript's way is followed, also one that leads inside the
// root; a link at the manuscript's own name is neither read nor written
// through.
TEST_F(ManuscriptLinks, NoLinkOnTheWayIsFollowed) {
  testing::write_file(root_ / "real" / "a.md", "real text");
  fs::create_directory_symlink(root_ / "real", root_ / "alias");
  fs::create_symlink(root_ / "real" / "a.md", root_ / "inl.md");
  struct Case {
    const char* channel;
    Json payload;
  };
  const Case refused[] = {
      {"manuscripts:read", Json("alias/a.md")},
      {"manuscripts:save", Json{{"path", "alias/b.md"}, {"content", "x"}}},
      {"manuscripts:create-file", Json{{"parentPath", "alias"}, {"name", "c.md"}}},
      {"manuscripts:create-folder", Json{{"parentPath", "alias"}, {"name", "d"}}},
      {"manuscripts:rename", Json{{"oldPath", "alias/a.md"}, {"newName", "e"}}},
      {"manuscripts:move", Json{{"sourcePath", "real/a.md"}, {"targetDir", "alias/sub"}}},
  };
  for (const Case& c : refused) {
    auto answer = call(c.channel, c.payload);
    ASSERT_FALSE(answer.ok()) << c.channel << " " << answer->dump();
    EXPECT_EQ(answer.error(), "Path is outside manuscripts root") << c.channel;
  }
  // A file in the way is named as no folder.
  auto in_the_way = call("manuscripts:create-folder", Json{{"parentPath", "real/a.md"}, {"name", "x"}});
  ASSERT_FALSE(in_the_way.ok());
  EXPECT_EQ(in_the_way.error(), "不是文件夹: real/a.md");
  EXPECT_EQ(ok("manuscripts:read", Json("inl.md"))["content"], "");
  ok("manuscripts:save", Json{{"path", "inl.md"}, {"content", "saved"}});
  EXPECT_FALSE(fs::is_symlink(root_ / "inl.md"));
  EXPECT_EQ(text(root_ / "inl.md"), "saved");
  // Removing the folder link removes the link, never what it leads to.
  ok("manuscripts:delete", Json("alias"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "alias")));
  EXPECT_EQ(text(root_ / "real" / "a.md"), "real text");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "real"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zarvo
