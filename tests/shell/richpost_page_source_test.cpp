// The page renderer's scheme: the page document gets its policy first and
// its figures' file URLs turned to the scheme; addresses resolve only to
// regular files inside the package (by real path) or to pictures the
// confinement admits, and every other address is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <filesystem>

#include "file_refs/opened_files.h"
#include "shell/richpost_page_source.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

TEST(RichpostPageSource, ThePageCarriesItsPolicyFirstAndFileUrlsBecomeTheScheme) {
  const std::string page =
      "<!doctype html>\n<html><head>\n<meta charset=\"utf-8\" /></head><body>"
      "<img src=\"file:///home/a%20b/x.png\"><div style=\"background:url(file:///tmp/y.png)\"></div>"
      "<img src='file:///z.png'><p>see file:///etc/passwd</p></body></html>";
  const std::string prepared = prepare_richpost_page_document(page);
  const std::string policy =
      std::string("<head><meta http-equiv=\"Content-Security-Policy\" content=\"") + kRichpostPagePolicy + "\">";
  EXPECT_NE(prepared.find(policy), std::string::npos) << prepared;
  EXPECT_LT(prepared.find("Content-Security-Policy"), prepared.find("charset"));
  EXPECT_NE(prepared.find("src=\"zarvo-richpost://media/home/a%20b/x.png\""), std::string::npos);
  EXPECT_NE(prepared.find("url(zarvo-richpost://media/tmp/y.png)"), std::string::npos);
  EXPECT_NE(prepared.find("src='zarvo-richpost://media/z.png'"), std::string::npos);
  // Text that only mentions an address stays as written.
  EXPECT_NE(prepared.find("see file:///etc/passwd"), std::string::npos);
  // Those addresses are the media paths whose confinement is settled first.
  EXPECT_EQ(richpost_media_paths(page + "<img src=\"file:///z.png\">"),
            (std::vector<fs::path>{"/home/a b/x.png", "/tmp/y.png", "/z.png"}));
  // A document without a head still begins with the policy.
  EXPECT_EQ(prepare_richpost_page_document("<p>x</p>").rfind("<meta http-equiv=\"Content-Security-Policy\"", 0), 0u);
}

TEST(RichpostPageSource, AddressesResolveOnlyInsideThePackageOrToAdmittedPictures) {
  testing::TempEnv env;
  const fs::path pkg = env.root() / "trip.zpost";
  const fs::path allowed = env.root() / "media";
  write_file(pkg / "pages" / "page-001.html", "<p>one</p>");
  write_file(pkg / "assets" / "a b.png", testing::png_bytes(4, 4));
  write_file(env.root() / "secret.txt", "secret");
  testing::write_png(allowed / "pic.png", 4, 4);
  write_file(allowed / "notes.txt", "text");
  write_file(env.root() / "elsewhere" / "pic.png", testing::png_bytes(4, 4));
  fs::create_directory_symlink(env.root(), pkg / "out");
  fs::create_directory(pkg / "folder");

  RichpostRenderBatch batch;
  batch.package_dir = pkg;
  batch.page_files = {pkg / "pages" / "page-001.html"};
  batch.confine_media = [&](const fs::path& file) -> Result<RichpostMediaFile> {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(file, ec);
    if (real.string().rfind(fs::canonical(allowed).string() + "/", 0) != 0) return Error{"路径超出允许的目录"};
    ZARVO_TRY_ASSIGN(OpenedFile opened, open_regular_file(real));
    return std::make_shared<const OpenedFile>(std::move(opened));
  };
  EXPECT_EQ(richpost_page_address(pkg, pkg / "pages" / "page-001.html"),
            "zarvo-richpost://package/pages/page-001.html");

  struct Case {
    std::string address;
    std::optional<fs::path> served;
    bool is_page = false;
  };
  const std::string media = "zarvo-richpost://media" + fs::canonical(allowed).string();
  const std::vector<Case> cases = {
      {"zarvo-richpost://package/pages/page-001.html", pkg / "pages" / "page-001.html", true},
      {"zarvo-richpost://package/pages/page-001.html?x=1#top", pkg / "pages" / "page-001.html", true},
      {"zarvo-richpost://package/assets/a%20b.png", pkg / "assets" / "a b.png"},
      {"zarvo-richpost://package/pages/../assets/a%20b.png", pkg / "assets" / "a b.png"},
      {"zarvo-richpost://package/../secret.txt", std::nullopt},
      {"zarvo-richpost://package/%2E%2E/secret.txt", std::nullopt},
      {"zarvo-richpost://package/out/secret.txt", std::nullopt},
      {"zarvo-richpost://package/folder", std::nullopt},
      {"zarvo-richpost://package/missing.html", std::nullopt},
      {"zarvo-richpost://package/pages/page-001.html%00.png", std::nullopt},
      {media + "/pic.png", allowed / "pic.png"},
      {media + "/notes.txt", std::nullopt},
      {"zarvo-richpost://media" + fs::canonical(env.root()).string() + "/elsewhere/pic.png", std::nullopt},
      {"zarvo-richpost://other/pages/page-001.html", std::nullopt},
      {"http://127.0.0.1:1/x.png", std::nullopt},
      {"file://" + (pkg / "pages" / "page-001.html").string(), std::nullopt},
  };
  // Beneath the folder the channel opened; by the package's name alone,
  // nothing of the package.
  for (const Case& c : cases) {
    if (c.address.starts_with("zarvo-richpost://package/")) {
      EXPECT_FALSE(resolve_richpost_address(batch, c.address).ok()) << c.address;
    }
  }
  auto held = open_folder(pkg);
  ASSERT_TRUE(held.ok()) << held.error();
  batch.package_folder = std::make_shared<const OpenedFolder>(std::move(*held));
  for (const Case& c : cases) {
    auto served = resolve_richpost_address(batch, c.address);
    if (!c.served) {
      EXPECT_FALSE(served.ok()) << c.address << " gave " << served.value().file->real_path;
      continue;
    }
    ASSERT_TRUE(served.ok()) << c.address << ": " << served.error();
    EXPECT_EQ(served->file->real_path, fs::canonical(*c.served)) << c.address;
    EXPECT_EQ(served->is_page, c.is_page) << c.address;
  }
  EXPECT_EQ(resolve_richpost_address(batch, "zarvo-richpost://package/assets/a%20b.png")->content_type, "image/png");
  auto page = resolve_richpost_address(batch, "zarvo-richpost://package/pages/page-001.html");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(read_richpost_served_bytes(*page, 1 << 20).value(), "<p>one</p>");
  EXPECT_FALSE(read_richpost_served_bytes(*page, 3).ok());
}

// A folder above the package exchanged for a link to a private folder of the
// same layout once the channel has opened the package: what the renderer asks
// for comes from the package it opened, or is refused.
TEST(RichpostPageSource, AFolderAboveThePackageExchangedForALinkServesOnlyTheOpenedPackage) {
  testing::TempEnv env;
  const fs::path pdir = env.root() / "ws" / "pdir";
  const fs::path pkg = pdir / "trip.zpost";
  const fs::path private_pkg = env.root() / "private" / "trip.zpost";
  write_file(pkg / "pages" / "page-001.html", "<p>ours</p>");
  write_file(private_pkg / "pages" / "page-001.html", "<p>PRIVATE-MARKER</p>");
  auto held = open_folder(pkg);
  ASSERT_TRUE(held.ok()) << held.error();

  RichpostRenderBatch batch;
  batch.package_dir = pkg;
  batch.package_folder = std::make_shared<const OpenedFolder>(std::move(*held));
  batch.page_files = {pkg / "pages" / "page-001.html"};

  // The parent folder and a link to the private one trade places.
  const fs::path link = env.root() / "ws" / "pdir-link";
  fs::create_directory_symlink(env.root() / "private", link);
  ASSERT_EQ(::renameat2(AT_FDCWD, pdir.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
  ASSERT_EQ(testing::read_file(pkg / "pages" / "page-001.html"), "<p>PRIVATE-MARKER</p>");

  // The opened package no longer lies where it was judged to lie, so its
  // page may be refused; the private page is never served.
  auto page = resolve_richpost_address(batch, "zarvo-richpost://package/pages/page-001.html");
  if (page.ok()) {
    EXPECT_EQ(read_richpost_served_bytes(*page, 1 << 20).value(), "<p>ours</p>");
  }
  // By the package's name alone the private page would be served: without
  // the folder opened nothing is.
  RichpostRenderBatch by_name = batch;
  by_name.package_folder.reset();
  EXPECT_FALSE(resolve_richpost_address(by_name, "zarvo-richpost://package/pages/page-001.html").ok());
}

}  // namespace
}  // namespace zarvo
