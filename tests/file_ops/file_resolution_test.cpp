// Resolving and previewing file references on a real temporary tree: the
// virtual roots, the relative-root scan order, the preview's text and asset
// URL, and the confinement (links out of the workspace, files outside every
// allowed folder, the store and key files).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "file_refs/file_confinement.h"
#include "file_refs/file_preview.h"
#include "file_refs/virtual_paths.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class FileResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json::object());
    auto root = workspace_root(*state_);
    ASSERT_TRUE(root.ok()) << root.error();
    root_ = *root;
    outside_ = env_.root() / "outside";
  }
  std::string resolve_error(const std::string& reference) {
    auto resolved = resolve_file_preview(*state_, reference);
    return resolved.ok() ? "resolved: " + resolved->string() : resolved.error();
  }
  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
  fs::path root_, outside_;
};

TEST_F(FileResolution, VirtualPathsMapOntoTheWorkspaceFolders) {
  struct Case {
    std::string text;
    std::optional<fs::path> path;  // none: refused as unsafe
  };
  for (const Case& c : std::vector<Case>{
           {"  workspace://notes/a.md ", root_ / "notes/a.md"},
           {"WORKSPACE://x", root_ / "x"},
           {"workspace://", root_},
           {"workspace:///", root_},
           {"workspace://a\\b.md", root_ / "a/b.md"},
           {"torvane://profile/x.md", root_ / "torvane" / "profile/x.md"},
           {"workspace://../x", std::nullopt},
           {"workspace://a/../../x", std::nullopt},
           {"workspace://%2e%2e/x", std::nullopt},
           {"workspace:////server/x", std::nullopt},
           {"workspace://C:/x", std::nullopt},
           {"workspace://\\\\server\\x", std::nullopt},
       }) {
    auto resolved = resolve_virtual_path(*state_, c.text);
    ASSERT_TRUE(resolved.has_value()) << c.text;
    if (c.path) {
      ASSERT_TRUE(resolved->ok()) << c.text << " " << resolved->error();
      EXPECT_EQ(**resolved, *c.path) << c.text;
    } else {
      ASSERT_FALSE(resolved->ok()) << c.text;
      EXPECT_EQ(resolved->error(), "虚拟路径不安全") << c.text;
    }
  }
  for (const char* other : {"assets://x.png", "skills://market/x", "https://e.com/a", "notes/a.md"})
    EXPECT_FALSE(resolve_virtual_path(*state_, other).has_value()) << other;
}

TEST_F(FileResolution, AssetReferencesDecodeAnEncodedAbsolutePathOnce) {
  EXPECT_FALSE(asset_reference_path("   "));
  EXPECT_EQ(*asset_reference_path("a%20b.png"), fs::path("a%20b.png"));
  EXPECT_EQ(*asset_reference_path("%2Ftmp%2Fa.png"), fs::path("/tmp/a.png"));
  EXPECT_EQ(*asset_reference_path("zarvo-asset://asset/%2Fdata%2Fa%20b.png"), fs::path("/data/a b.png"));
}

TEST_F(FileResolution, RelativeNamesTryTheRootsInOrder) {
  write_file(root_ / "media" / "a.png", "media");
  write_file(root_ / "cover" / "a.png", "cover");
  write_file(root_ / "cover" / "b.png", "cover");
  auto a = resolve_file_preview(*state_, "a.png");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(*a, root_ / "media" / "a.png");
  auto b = resolve_file_preview(*state_, "cover/b.png");
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(*b, root_ / "cover" / "b.png");
  EXPECT_EQ(resolve_error("/no/such/file.png"), "文件不存在");
  EXPECT_EQ(resolve_error("  "), "无效路径");
  EXPECT_EQ(resolve_error("workspace://../x"), "虚拟路径不安全");
}

// A NUL byte ends a path for the system: "inner.txt\0.png" would open
// "inner.txt" and preview it as an image. However it is written, it is no
// path.
TEST_F(FileResolution, ANulByteInAReferenceIsAnInvalidPath) {
  write_file(root_ / "inner.txt", "text");
  const std::string nul(1, '\0');
  const std::string absolute = (root_ / "inner.txt").string();
  std::string encoded;
  for (char c : absolute) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
  for (const std::string& reference : {
           "inner.txt" + nul + ".png",
           absolute + nul + ".png",
           "workspace://inner.txt" + nul + ".png",
           std::string("workspace://inner.txt%00.png"),
           "zarvo-asset://asset/" + encoded + "%00.png",
           "file://" + absolute + "%00.png",
           encoded + "%00.png",
       }) {
    SCOPED_TRACE(reference);
    EXPECT_EQ(resolve_error(reference), "无效路径");
    auto preview = build_file_preview(*state_, reference);
    EXPECT_FALSE(preview.ok() && (*preview)["exists"] == true) << preview->dump();
    if (!preview.ok()) {
      EXPECT_EQ(preview.error(), "无效路径");
    }
  }
  // A name that only spells "%00" is an ordinary name.
  write_file(root_ / "a%00.txt", "kept");
  EXPECT_EQ(resolve_error("a%00.txt"), "resolved: " + (root_ / "a%00.txt").string());
}

TEST_F(FileResolution, DriveLetterAndShareFormsNameNoLocalFile) {
  write_file(root_ / "C:\\x.png", "a file with a drive-like name");
  write_file(root_ / "a.png", "a");
  std::string doubled = "/" + (root_ / "a.png").string();  // Linux would read "//tmp/…" as "/tmp/…"
  for (const std::string& reference :
       {std::string("C:\\x.png"), doubled, "file://" + doubled.substr(2), std::string("\\\\nas\\a.png")}) {
    EXPECT_EQ(resolve_error(reference), "文件不存在") << reference;
    auto preview = build_file_preview(*state_, reference);
    ASSERT_TRUE(preview.ok()) << reference << " " << preview.error();
    EXPECT_EQ((*preview)["exists"], false) << reference;
  }
  EXPECT_FALSE(names_no_local_file(root_ / "a.png"));
  EXPECT_FALSE(names_no_local_file("///tmp/a.png"));
}

TEST_F(FileResolution, ConfinementFollowsLinksAndRefusesSecrets) {
  write_file(outside_ / "secret.txt", "outside");
  write_file(root_ / "inside.txt", "inside");
  fs::create_directories(root_ / "links");
  fs::create_symlink(outside_ / "secret.txt", root_ / "links" / "out.txt");
  fs::create_directory_symlink(outside_, root_ / "links" / "out-dir");
  write_file(root_ / "auth-state.json", "{}");
  write_file(root_ / "credential.key", "k");
  write_file(root_ / "zarvo-state.json", "{}");
  write_file(state_->store_path, "{}");
  const std::string refused = kOutsideAllowedFolders;
  for (const std::string& reference :
       {(outside_ / "secret.txt").string(), std::string("workspace://links/out.txt"),
        std::string("workspace://links/out-dir/secret.txt"), (root_ / "links" / "out.txt").string(),
        "file://" + (outside_ / "secret.txt").string(), std::string("workspace://auth-state.json"),
        std::string("workspace://credential.key"), std::string("workspace://zarvo-state.json"),
        state_->store_path.string()}) {
    EXPECT_EQ(resolve_error(reference), refused) << reference;
    auto preview = build_file_preview(*state_, reference);
    ASSERT_FALSE(preview.ok()) << reference << " " << preview->dump();
    EXPECT_EQ(preview.error(), refused) << reference;
  }
  // A missing file outside answers like an existing one.
  auto missing = build_file_preview(*state_, (outside_ / "none.txt").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), refused);
  EXPECT_EQ(resolve_error("workspace://inside.txt"), "resolved: " + (root_ / "inside.txt").string());
}

TEST_F(FileResolution, AnInstalledScopeAdmitsItsFolders) {
  fs::path scoped = env_.home() / "Documents" / "Zarvo" / "a.txt";
  write_file(scoped, "scoped");
  EXPECT_EQ(resolve_error(scoped.string()), kOutsideAllowedFolders);
  install_local_file_scope_check([&](const fs::path& real) {
    return real.string().rfind((env_.home() / "Documents" / "Zarvo").string(), 0) == 0;
  });
  EXPECT_EQ(resolve_error(scoped.string()), "resolved: " + scoped.string());
  install_local_file_scope_check({});
}

TEST_F(FileResolution, PreviewOfAWorkspaceTextFile) {
  write_file(root_ / "notes" / "a b.md", "---\ntitle: x\n---\nbody\r\n");
  write_file(root_ / "notes" / "crlf.md", "one\r\ntwo\r\n");
  write_file(root_ / "notes" / "crlf.txt", "one\r\ntwo\r\n");
  auto preview = build_file_preview(*state_, "workspace://notes/a%20b.md");
  ASSERT_TRUE(preview.ok()) << preview.error();
  fs::path target = root_ / "notes" / "a b.md";
  EXPECT_EQ((*preview)["kind"], "text");
  EXPECT_EQ((*preview)["mimeType"], "text/markdown");
  EXPECT_EQ((*preview)["title"], "a b.md");
  EXPECT_EQ((*preview)["absolutePath"], target.string());
  EXPECT_EQ((*preview)["sizeBytes"], fs::file_size(target));
  EXPECT_EQ((*preview)["previewText"], "body");
  std::string encoded;
  for (char c : target.string())
    encoded += c == '/' ? std::string("%2F") : c == ' ' ? std::string("%20") : std::string(1, c);
  EXPECT_EQ((*preview)["resolvedUrl"], "zarvo-asset://asset/" + encoded);
  EXPECT_EQ((*build_file_preview(*state_, "workspace://notes/crlf.md"))["previewText"], "one\ntwo\n");
  EXPECT_EQ((*build_file_preview(*state_, "workspace://notes/crlf.txt"))["previewText"], "one\r\ntwo\r\n");
}

TEST_F(FileResolution, PreviewTextStopsAtItsLimit) {
  write_file(root_ / "big" / "fits.txt", std::string(kPreviewTextLimit, 'a'));
  write_file(root_ / "big" / "over.txt", std::string(kPreviewTextLimit + 1, 'a'));
  auto fits = build_file_preview(*state_, "workspace://big/fits.txt");
  auto over = build_file_preview(*state_, "workspace://big/over.txt");
  ASSERT_TRUE(fits.ok() && over.ok());
  EXPECT_EQ((*fits)["previewText"].get<std::string>().size(), kPreviewTextLimit);
  EXPECT_TRUE((*over)["previewText"].is_null());
  EXPECT_EQ((*over)["sizeBytes"], kPreviewTextLimit + 1);
  EXPECT_NE((*over)["resolvedUrl"], "");
}

TEST_F(FileResolution, PreviewOfLinksFoldersPackagesAndMissingFiles) {
  EXPECT_EQ(build_file_preview(*state_, "  ").error(), "路径为空");
  Json web = *build_file_preview(*state_, "https://e.com/page");
  EXPECT_EQ(web["kind"], "web");
  EXPECT_EQ(web["resolvedUrl"], "https://e.com/page");
  EXPECT_EQ(web["exists"], true);
  EXPECT_TRUE(web["mimeType"].is_null());
  EXPECT_EQ((*build_file_preview(*state_, "https://e.com/a.png"))["kind"], "image");

  fs::create_directories(root_ / "folder.d");
  Json folder = *build_file_preview(*state_, "workspace://folder.d");
  EXPECT_EQ(folder["isDirectory"], true);
  EXPECT_EQ(folder["resolvedUrl"], "");
  EXPECT_EQ(folder["kind"], "unknown");

  fs::path manuscripts = *resolve_manuscript_path(*state_, "");
  fs::path package = manuscripts / "post";
  write_file(package / "manifest.json", R"({"entry": "chapter.md"})");
  write_file(package / "chapter.md", "---\na: 1\n---\nchapter body");
  Json pkg = *build_file_preview(*state_, package.string());
  EXPECT_EQ(pkg["kind"], "manuscript");
  EXPECT_EQ(pkg["title"], "post / chapter.md");
  EXPECT_EQ(pkg["previewText"], "chapter body");

  fs::path broken = manuscripts / "broken";
  write_file(broken / "manifest.json", "{not json");
  write_file(broken / "content.md", "content");
  EXPECT_EQ((*build_file_preview(*state_, broken.string()))["title"], "broken / content.md");

  // The manuscripts fallback of a workspace path.
  write_file(manuscripts / "drafts" / "m.md", "m");
  EXPECT_EQ((*build_file_preview(*state_, "workspace://drafts/m.md"))["previewText"], "m");
  EXPECT_EQ(resolve_error("workspace://drafts/m.md"), "文件不存在");

  Json missing = *build_file_preview(*state_, "workspace://none.png");
  EXPECT_EQ(missing["exists"], false);
  EXPECT_TRUE(missing["sizeBytes"].is_null());
  EXPECT_EQ(missing["resolvedUrl"], "");
  EXPECT_EQ(missing["kind"], "image");
}

}  // namespace
}  // namespace zarvo
