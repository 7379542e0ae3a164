// A link the agent's commands leave in a manuscript package, at its manifest
// or at its entry, leads the file preview to no file of the person's: the
// preview's title, kind and text tell nothing of the marked copy, and a
// knowledge item's media reference at such a link is no local file. Without
// the link the package's own entry is still previewed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "file_refs/file_preview.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace/knowledge_item_fields.h"
#include "workspace_read_links/read_links_support.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::answer_text;
using testing::kMark;
using testing::kPlain;
using testing::LinkTo;
using testing::write_file;

const std::string kText(kPlain);

struct Preview {
  std::string answer;
  bool link_left = false;
};

// A package whose manifest names its entry "<plain>.md", and a file of the
// workspace at the name the person's marked copy of the manifest names (as a
// model that guessed it would leave), previewed after a link is put at
// `link_at` (relative to the package).
Preview preview_package(const fs::path& link_at, LinkTo link_to) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto manuscripts = resolve_manuscript_path(*state, "");
  if (!manuscripts.ok()) {
    ADD_FAILURE() << manuscripts.error();
    return {};
  }
  const fs::path package = *manuscripts / "p1";
  write_file(package / "manifest.json", Json{{"entry", kText + ".md"}, {"title", kText}}.dump());
  write_file(package / (kText + ".md"), "正文 " + kText);
  write_file(package / (std::string(kMark) + ".md"), "模型写的 " + kText);
  const fs::path place = package / link_at;
  testing::plant_link(place, link_at, env.home() / "Private", link_to);
  Preview out;
  out.answer = answer_text(build_file_preview(*state, package.string()));
  std::error_code ec;
  out.link_left = link_to == LinkTo::Nothing || fs::is_symlink(fs::symlink_status(place, ec));
  return out;
}

TEST(PackagePreviewReadLinks, ALinkInAPackageLeadsThePreviewToNoFileOfThePersons) {
  for (const fs::path& link_at : {fs::path("manifest.json"), fs::path(kText + ".md")}) {
    for (LinkTo link_to : {LinkTo::MarkedCopy, LinkTo::FolderHoldingIt}) {
      SCOPED_TRACE("a link at " + link_at.string() +
                   (link_to == LinkTo::MarkedCopy ? ", to the marked copy" : ", to a folder holding it"));
      const Preview preview = preview_package(link_at, link_to);
      EXPECT_EQ(preview.answer.find(kMark), std::string::npos) << preview.answer.substr(0, 2000);
      EXPECT_TRUE(preview.link_left);
    }
  }
}

TEST(PackagePreviewReadLinks, ThePlainPackageIsStillPreviewed) {
  const Preview preview = preview_package("manifest.json", LinkTo::Nothing);
  const auto answer = Json::parse(preview.answer, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << preview.answer;
  EXPECT_EQ(answer.value("title", ""), "p1 / " + kText + ".md");
  EXPECT_EQ(answer.value("kind", ""), "manuscript");
  EXPECT_EQ(answer.value("previewText", ""), "正文 " + kText);
}

// A knowledge item's stored media reference is a local file only as a plain
// file of the item: a link there to the person's picture is none.
TEST(PackagePreviewReadLinks, AMediaReferenceAtALinkIsNoLocalFile) {
  for (const fs::path& link_at : {fs::path("images/cover.png"), fs::path("images")}) {
    for (LinkTo link_to : {LinkTo::MarkedCopy, LinkTo::FolderHoldingIt, LinkTo::Nothing}) {
      testing::TempEnv env;
      const fs::path item = env.root() / "workspace" / "knowledge" / "redbook" / "n1";
      write_file(item / "images" / "cover.png", kText);
      testing::plant_link(item / link_at, link_at, env.home() / "Private", link_to);
      for (const std::string& reference : {std::string("images/cover.png"), (item / "images" / "cover.png").string()}) {
        SCOPED_TRACE(reference + (link_to == LinkTo::Nothing ? ", no link" : ", a link at " + link_at.string()));
        const Json value(reference);
        const std::optional<std::string> found = resolve_media_reference(env.root() / "workspace", item, &value);
        if (link_to == LinkTo::Nothing) {
          ASSERT_TRUE(found.has_value());
          EXPECT_NE(found->find("cover.png"), std::string::npos) << *found;
        } else {
          EXPECT_FALSE(found.has_value()) << *found;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zarvo
