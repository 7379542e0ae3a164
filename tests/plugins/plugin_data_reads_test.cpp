// The plugin data reads against a real store and a real manuscripts folder:
// the capability texts, byte-order sorts with stable ties, the limits, the
// manuscripts count and the node timestamps.
#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "plugins/plugin_data_reads.h"
#include "records/media_asset_records.h"
#include "records/subject_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

RawQuendaPluginManifest manifest_with(std::vector<std::string> capabilities) {
  RawQuendaPluginManifest manifest;
  manifest.name = "writer";
  manifest.permissions.capabilities = std::move(capabilities);
  return manifest;
}

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item.value("id", item.value("name", "")));
  return out;
}

struct DataReads : ::testing::Test {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());

  Result<Json> read(const RawQuendaPluginManifest& m, const std::string& source, uint64_t limit = 4) {
    return read_plugin_data(*state, m, source, limit, std::nullopt, std::nullopt);
  }
};

TEST_F(DataReads, StoreListsNewestFirstByTextWithStableTies) {
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
    auto& media = store_list<MediaAssetRecord>(store);
    for (auto [id, at] : {std::pair{"ten", "10"}, std::pair{"nine", "9"}, std::pair{"tie-a", "5"},
                          std::pair{"tie-b", "5"}, std::pair{"old", "1"}}) {
      MediaAssetRecord asset;
      asset.id = id;
      asset.source = "generated";
      asset.created_at = at;
      media.push_back(asset);
    }
    SubjectRecord subject;
    subject.id = "s1";
    subject.name = "S";
    subject.updated_at = "2";
    store_list<SubjectRecord>(store).push_back(subject);
    return true;
  }));
  auto media = manifest_with({"media.read"});
  Json recent = *read(media, "media.recent");
  // Texts compare byte by byte: "9" and "5" come before "10", "1" (a prefix of "10") after it.
  EXPECT_EQ(ids_of(recent["assets"]), (std::vector<std::string>{"nine", "tie-a", "tie-b", "ten"}));
  EXPECT_EQ(*read(media, "media.assets"),
            Json({{"success", true}, {"source", "media.assets"}, {"assets", recent["assets"]}}));
  EXPECT_EQ(read(media, "media.recent", 1)->at("assets").size(), 1u);
  EXPECT_EQ(read(media, "media.recent", 20)->at("assets").size(), 5u);
  EXPECT_EQ((*read(media, "media.count"))["total"], 5);

  // "assets.read" reads the subjects; the media need "media.read".
  auto assets = manifest_with({"assets.read"});
  EXPECT_EQ((*read(assets, "subjects.count"))["total"], 1);
  EXPECT_EQ(ids_of((*read(assets, "subjects.list"))["subjects"]), std::vector<std::string>{"s1"});
  EXPECT_EQ(read(assets, "media.count").error(), "plugin `writer` requires `media.read` capability");
  EXPECT_EQ(read(media, "subjects.recent").error(),
            "plugin `writer` requires `subjects.read` or `assets.read` capability");
  for (const char* unknown : {"media.list", "Media.recent", " media.recent", "media"})
    EXPECT_EQ(read(media, unknown).error(), std::string("unknown plugin data source `") + unknown + "`");
  EXPECT_EQ(read(manifest_with({"knowledge.read"}), "manuscripts.tree").error(),
            "plugin `writer` requires `manuscripts.read` capability");
}

TEST_F(DataReads, ManuscriptsCountFilesAndRecentOrdersByTimestamp) {
  auto m = manifest_with({"manuscripts.read"});
  // A missing folder is made and counts nothing; empty folders count nothing.
  EXPECT_EQ((*read(m, "manuscripts.count"))["total"], 0);
  fs::path folder = *workspace_root(*state) / "manuscripts";
  EXPECT_TRUE(fs::is_directory(folder));
  fs::create_directories(folder / "empty" / "deeper");
  EXPECT_EQ((*read(m, "manuscripts.count"))["total"], 0);
  testing::write_file(folder / "a.md", "# A\n");
  testing::write_file(folder / "part" / "b.md", "# B\n");
  EXPECT_EQ((*read(m, "manuscripts.count"))["total"], 2);
  Json tree = *read(m, "manuscripts.tree");
  EXPECT_EQ(tree["items"].size(), 3u);
  Json recent = *read(m, "manuscripts.recent", 1);
  ASSERT_EQ(recent["items"].size(), 1u);
  EXPECT_FALSE(recent["items"][0].value("isDirectory", false));

  struct Case {
    Json node;
    int64_t timestamp;
  } cases[] = {
      {{{"updatedAt", "1700000000000"}}, 1700000000000},
      {{{"updatedAt", 5}}, 5},
      {{{"updatedAt", "+7"}}, 7},
      {{{"updatedAt", "-7"}}, -7},
      {{{"updatedAt", "12a"}}, 0},
      {{{"updatedAt", " 12"}}, 0},
      {{{"updatedAt", "+"}}, 0},
      {{{"updatedAt", "+-3"}}, 0},
      {{{"updatedAt", "99999999999999999999"}}, 0},
      {{{"updatedAt", 1.5}}, 0},
      {{{"updatedAt", uint64_t(1) << 63}}, 0},
      {{{"updatedAt", nullptr}, {"createdAt", 9}}, 0},
      {{{"createdAt", 9}}, 9},
      {Json::object(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(manuscript_node_timestamp(c.node), c.timestamp) << c.node.dump();
}

TEST(PluginReadLimit, AbsentIsFourZeroIsOneAndTwentyAtMost) {
  EXPECT_EQ(plugin_read_limit(std::nullopt), 4u);
  EXPECT_EQ(plugin_read_limit(0), 1u);
  EXPECT_EQ(plugin_read_limit(7), 7u);
  EXPECT_EQ(plugin_read_limit(100), 20u);
}

}  // namespace
}  // namespace zarvo
