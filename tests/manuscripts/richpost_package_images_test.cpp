// A package's cover and images resolved against the media library: blank and
// unknown ids skipped, repeats kept, labels from trimmed titles, URLs from the
// preview URL or else the file path; no state reads nothing.
#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "manuscripts/richpost_pages/richpost_package_images.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::TempEnv;

MediaAssetRecord media(std::string id, std::optional<std::string> title, std::optional<std::string> preview,
                       std::optional<std::string> path) {
  MediaAssetRecord r;
  r.id = std::move(id);
  r.title = std::move(title);
  r.preview_url = std::move(preview);
  r.absolute_path = std::move(path);
  return r;
}

TEST(RichpostPackageImages, PreviewUrl) {
  EXPECT_EQ(media_asset_preview_url(media("a", {}, " http://x/p.png ", "/a.png")), "http://x/p.png");
  EXPECT_EQ(media_asset_preview_url(media("a", {}, "  ", " /tmp/a b.png ")), "file:///tmp/a%20b.png");
  EXPECT_EQ(media_asset_preview_url(media("a", {}, {}, " ")), std::nullopt);
}

TEST(RichpostPackageImages, ReadsCoverAndImagesFromTheStore) {
  TempEnv env;
  auto app = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*app, [](AppStore& store) {
    auto& list = store_list<MediaAssetRecord>(store);
    list.push_back(media("c", " Cover ", "http://x/c.png", {}));
    list.push_back(media("i1", "  ", {}, "/tmp/1.png"));
    list.push_back(media("i2", {}, {}, {}));  // no URL: skipped
    list.push_back(media("i1", "second", "http://x/other.png", {}));
    return true;
  }));
  const auto folder = env.root() / "pkg";
  testing::write_file(folder / "cover.json", R"({"assetId": " c "})");
  testing::write_file(folder / "images.json",
                      R"({"items": [{"assetId": "i1"}, {"assetId": " "}, 3, {"assetId": "i2"}, {"assetId": "I1"},
                                    {"assetId": "none"}, {"assetId": "i1"}]})");
  auto read = read_package_cover_and_images(app.get(), folder);
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read->first);
  EXPECT_EQ(read->first->id, "c");
  EXPECT_EQ(read->first->label, "Cover");
  EXPECT_EQ(read->first->kind, "cover");
  ASSERT_EQ(read->second.size(), 2u);
  for (const PackageImageAsset& image : read->second) {
    EXPECT_EQ(image.id, "i1");
    EXPECT_EQ(image.label, "i1");
    EXPECT_EQ(image.url, "file:///tmp/1.png");
    EXPECT_EQ(image.kind, "image");
  }

  testing::write_file(folder / "cover.json", "not json");
  read = read_package_cover_and_images(app.get(), folder);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->first);

  read = read_package_cover_and_images(nullptr, folder);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->first);
  EXPECT_TRUE(read->second.empty());
}

}  // namespace
}  // namespace zarvo
