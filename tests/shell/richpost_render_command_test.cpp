// The window command "render_richpost_pages" over a real post package: the
// package and page ids checked, the scales bounded (the stored ones when
// none is given), the pictures a page names confined before the renderer
// runs, the renderer's pictures answered in Base64, and without a desktop
// session the renderer's own refusal.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/system/desktop_services.h"
#include "file_refs/file_confinement.h"
#include "helpers/held_folder.h"
#include "helpers/text_encodings.h"
#include "shell/richpost_render_command.h"
#include "support/test_pictures.h"
#include "../manuscripts/manuscripts_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class RichpostRenderCommand : public testing::ManuscriptsHome {
 protected:
  void SetUp() override {
    ManuscriptsHome::SetUp();
    post_ = root_ / "trip.zpost";
    write_file(post_ / "manifest.json",
               R"({"packageKind": "post", "richpostTypography": {"fontScale": 1.2, "lineHeightScale": 1.1}})");
    write_file(post_ / "content.md", "# Day one\n\nWe walked.");
    write_file(root_ / "essay" / "manifest.json", R"({"packageKind": "article"})");
    ASSERT_TRUE(ok("manuscripts:render-richpost-pages", {{"filePath", "trip.zpost"}}).value("success", false));
    ASSERT_TRUE(fs::is_regular_file(post_ / "pages" / "page-001.html"));
    DesktopServices services;
    services.render_richpost_pages = [this](const RichpostRenderBatch& batch) -> Result<std::vector<std::string>> {
      batches_.push_back(batch);
      std::vector<std::string> out;
      for (size_t i = 0; i < batch.page_files.size(); ++i) out.push_back("png-" + std::to_string(i));
      return out;
    };
    install_desktop_services(std::move(services));
  }
  void TearDown() override { install_desktop_services(DesktopServices{}); }

  Result<Json> run(const Json& args) {
    WindowCall call;
    call.command = "render_richpost_pages";
    call.args = args;
    return render_richpost_pages_command(*state_, call);
  }

  fs::path post_;
  std::vector<RichpostRenderBatch> batches_;
};

TEST_F(RichpostRenderCommand, ChecksThePackageAndPageIds) {
  write_file(post_ / "elsewhere.html", "<p>x</p>");
  fs::create_symlink(post_ / "elsewhere.html", post_ / "pages" / "linked.html");
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"filePath", "essay"}, {"pageIds", {"page-001"}}}, "Only richpost packages support image export"},
      {{{"filePath", "trip.zpost"}, {"pageIds", {"../manifest"}}}, "invalid page id `../manifest`"},
      {{{"filePath", "trip.zpost"}, {"pageIds", {"a/b"}}}, "invalid page id `a/b`"},
      {{{"filePath", "trip.zpost"}, {"pageIds", {".."}}}, "invalid page id `..`"},
      {{{"filePath", "trip.zpost"}, {"pageIds", {""}}}, "invalid page id ``"},
      {{{"filePath", "trip.zpost"}, {"pageIds", {"page-404"}}}, "page `page-404` has no file"},
      // A link in place of a page is named, never read.
      {{{"filePath", "trip.zpost"}, {"pageIds", {"linked"}}},
       link_in_place_refusal(post_ / "pages" / "linked.html").message},
      {{{"filePath", "trip.zpost"}, {"pageIds", std::vector<std::string>(1001, "page-001")}},
       "at most 1000 pages are drawn at once"},
  };
  for (const Case& c : cases) {
    auto answer = run(c.args);
    ASSERT_FALSE(answer.ok()) << c.args.dump().substr(0, 200);
    EXPECT_EQ(answer.error(), c.error) << c.args.dump().substr(0, 200);
  }
  EXPECT_TRUE(batches_.empty());
  EXPECT_FALSE(run({{"filePath", "trip.zpost"}}).ok());
}

TEST_F(RichpostRenderCommand, DrawsWithBoundedScalesAndConfinedPictures) {
  const fs::path inside = root_.parent_path() / "pics" / "blue.png";
  const fs::path outside = env_.root() / "outside" / "green.png";
  testing::write_png(inside, 4, 4);
  testing::write_png(outside, 4, 4);
  write_file(post_ / "pages" / "page-009.html",
             "<img src=\"file://" + inside.string() + "\"><img src='file://" + outside.string() + "'>");

  auto answer = run(
      {{"filePath", "trip.zpost"}, {"pageIds", {"page-001", "page-009"}}, {"fontScale", 2}, {"lineHeightScale", 0.5}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, (Json{{"pages",
                            {Json{{"id", "page-001"}, {"pngBase64", encode_base64("png-0")}},
                             Json{{"id", "page-009"}, {"pngBase64", encode_base64("png-1")}}}}}));
  ASSERT_EQ(batches_.size(), 1u);
  const RichpostRenderBatch& batch = batches_[0];
  // The package is handed on as the folder the channel opened, its pages
  // named beneath that opening, never by the package's name again.
  ASSERT_TRUE(batch.package_folder);
  EXPECT_EQ(batch.package_folder->real_path, fs::canonical(post_));
  EXPECT_EQ(batch.package_dir, batch.package_folder->named);
  EXPECT_EQ(batch.page_files, (std::vector<fs::path>{batch.package_dir / "pages" / "page-001.html",
                                                     batch.package_dir / "pages" / "page-009.html"}));
  EXPECT_EQ(batch.font_scale, 1.6);
  EXPECT_EQ(batch.line_height_scale, 0.8);
  ASSERT_TRUE(batch.confine_media);
  auto admitted = batch.confine_media(inside);
  ASSERT_TRUE(admitted.ok()) << admitted.error();
  EXPECT_EQ((*admitted)->real_path, fs::canonical(inside));
  EXPECT_FALSE(batch.confine_media(outside).ok());
  EXPECT_FALSE(batch.confine_media(root_.parent_path() / "pics" / "unnamed.png").ok());

  // Without scales the stored ones are drawn.
  ASSERT_TRUE(run({{"filePath", "trip.zpost"}, {"pageIds", {"page-001"}}}).ok());
  EXPECT_EQ(batches_.back().font_scale, 1.2);
  EXPECT_EQ(batches_.back().line_height_scale, 1.1);

  install_desktop_services(DesktopServices{});
  auto headless = run({{"filePath", "trip.zpost"}, {"pageIds", {"page-001"}}});
  ASSERT_FALSE(headless.ok());
  EXPECT_EQ(headless.error(), "page rendering is not available without a desktop session");
}

// A page lies in the package, which the agent's commands write: a picture
// it names in the window's file scope (the person's Pictures), in any
// spelling or through a link the model made in the workspace, is never
// opened for the renderer; a picture of the workspace and one of the
// package still are.
TEST_F(RichpostRenderCommand, APagesPictureOutsideTheWorkspaceIsNeverOpened) {
  const fs::path pictures = fs::canonical(env_.root()) / "Pictures";
  const fs::path mark = pictures / "mark.png";
  testing::write_png(mark, 4, 4);
  install_local_file_scope_check([pictures](const fs::path& real) {
    auto rel = real.lexically_relative(pictures);
    return !rel.empty() && *rel.begin() != "..";
  });
  const fs::path workspace = fs::canonical(root_.parent_path());
  fs::create_symlink(mark, workspace / "linked.png");
  const fs::path inside = workspace / "pics" / "blue.png";
  const fs::path own = fs::canonical(post_) / "images" / "own.png";
  testing::write_png(inside, 4, 4);
  testing::write_png(own, 4, 4);
  std::string up;
  for (auto part = workspace.begin(); part != workspace.end(); ++part)
    if (!part->empty() && *part != "/") up += "../";
  std::string escaped = mark.string();
  escaped.replace(escaped.rfind("mark.png"), 8, "%6Dark.png");
  struct Case {
    const char* name;
    std::string address;
    fs::path asked;
  };
  const std::vector<Case> cases = {
      {"absolute", "file://" + mark.string(), mark},
      {"percent escapes", "file://" + escaped, mark},
      {"up out of the workspace", "file://" + (workspace / up).string() + mark.relative_path().string(),
       workspace / up / mark.relative_path()},
      {"link in the workspace", "file://" + (workspace / "linked.png").string(), workspace / "linked.png"},
  };
  std::string html;
  for (const Case& c : cases) html += "<img src=\"" + c.address + "\">";
  html += "<img src=\"file://" + inside.string() + "\"><img src=\"file://" + own.string() + "\">";
  write_file(post_ / "pages" / "page-010.html", html);

  auto answer = run({{"filePath", "trip.zpost"}, {"pageIds", {"page-010"}}});
  install_local_file_scope_check({});
  ASSERT_TRUE(answer.ok()) << answer.error();
  ASSERT_EQ(batches_.size(), 1u);
  const RichpostRenderBatch& batch = batches_[0];
  ASSERT_TRUE(batch.confine_media);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(batch.confine_media(c.asked).ok());
    EXPECT_FALSE(batch.confine_media(c.asked.lexically_normal()).ok());
  }
  for (const fs::path& kept : {inside, own}) {
    auto admitted = batch.confine_media(kept);
    ASSERT_TRUE(admitted.ok()) << kept << ": " << admitted.error();
    EXPECT_EQ((*admitted)->real_path, kept);
  }
}

}  // namespace
}  // namespace zarvo
