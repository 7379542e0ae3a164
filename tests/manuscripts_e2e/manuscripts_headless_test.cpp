// The manuscripts channels through the real program on a fresh home: the
// tree, saves (a placeholder name taken from the first heading, a stale text
// refused), packages' states, scripts, post variants and bindings, layouts
// and a planted write proposal read, rejected and accepted with its events.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "helpers/file_utils.h"
#include "helpers/file_hash.h"
#include "records/record.h"
#include "support/headless_session.h"
#include "support/temp_env.h"
#include "../manuscripts/manuscripts_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSession;
using testing::reply_value;
using testing::TempEnv;
using testing::write_file;

fs::path find_manuscripts_root(const fs::path& home, const std::string& marker) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename() == marker) return it->path().parent_path();
  }
  return {};
}

TEST(ManuscriptsE2e, TreeSavesPackagesAndProposals) {
  TempEnv env;
  AppStore store = testing::initial_local_store();
  store.manuscript_write_proposals = {testing::proposal_record("p1.md", "one", "one, revised"),
                                      testing::proposal_record("p2.md", "two", "two, revised")};
  write_file(env.app_data() / "zarvo-state.json", record_text(store));
  HeadlessSession app(ZARVO_PROGRAM);
  int id = 1;
  auto value = [&](const char* channel, const Json& payload) {
    return reply_value(app.invoke(id++, channel, payload));
  };
  auto failure = [&](const char* channel, const Json& payload) {
    Json reply = app.invoke(id++, channel, payload);
    EXPECT_EQ(reply["ok"], false) << channel;
    return reply.value("error", "");
  };

  EXPECT_EQ(value("manuscripts:list", nullptr), Json::array());
  EXPECT_EQ(value("manuscripts:create-file", {{"name", "untitled-3"}, {"content", ""}})["path"], "untitled-3.md");
  fs::path root = find_manuscripts_root(env.home(), "untitled-3.md");
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.filename(), "manuscripts");
  Json saved = value("manuscripts:save", {{"path", "untitled-3.md"}, {"content", "# Travel notes\nday one"}});
  EXPECT_EQ(saved["newPath"], "Travel notes.md");
  EXPECT_EQ(value("manuscripts:read", "Travel notes.md")["content"], "# Travel notes\nday one");
  value("manuscripts:create-file", {{"name", "untitled-4.md"}});
  EXPECT_EQ(value("manuscripts:save", {{"path", "untitled-4.md"}, {"content", "# Travel notes"}})["newPath"],
            "Travel notes-2.md");
  Json stale = value("manuscripts:save",
                     {{"path", "Travel notes.md"}, {"content", "overwrite"}, {"baseSha256", sha256_text_hex("old")}});
  EXPECT_EQ(stale, (Json{{"conflict", true}, {"error", "文件已在磁盘上被修改"}, {"success", false}}));
  EXPECT_EQ(*read_utf8_file(root / "Travel notes.md"), "# Travel notes\nday one");
  write_file(env.root() / "outside.md", "secret");
  EXPECT_EQ(failure("manuscripts:read", (env.root() / "outside.md").string()), "Path is outside manuscripts root");

  EXPECT_EQ(value("manuscripts:create-file", {{"name", "Travel notes.md"}}),
            (Json{{"error", "目标位置已存在同名文件或文件夹"}, {"success", false}}));
  EXPECT_EQ(value("manuscripts:move", {{"sourcePath", "Travel notes.md"}, {"targetDir", "trips"}})["newPath"],
            "trips/Travel notes.md");
  EXPECT_EQ(value("manuscripts:move", {{"sourcePath", "trips"}, {"targetDir", "trips/inner"}})["error"],
            "不能移动到自身或子文件夹内");
  EXPECT_EQ(value("manuscripts:move", {{"sourcePath", "gone.md"}})["error"], "移动源不存在");
  EXPECT_EQ(value("manuscripts:move", {{"targetDir", "x"}})["error"], "缺少移动源路径");
  EXPECT_EQ(value("manuscripts:rename", {{"oldPath", "trips/Travel notes.md"}})["error"], "缺少新名称");
  EXPECT_EQ(value("manuscripts:rename", {{"oldPath", "trips/Travel notes.md"}, {"newName", "Journey"}})["newPath"],
            "trips/Journey.md");
  EXPECT_EQ(value("manuscripts:delete", ""), (Json{{"error", "不能删除稿件根目录"}, {"success", false}}));
  std::string package =
      value("manuscripts:upgrade-to-package", {{"sourcePath", "trips/Journey.md"}, {"targetKind", "post"}})["newPath"];
  EXPECT_TRUE(package.starts_with("trips/manuscript-"));
  EXPECT_EQ(value("manuscripts:get-package-state", package)["state"]["richpostThemeId"], "default");

  // Planted packages answer their states.
  write_file(root / "video" / "manifest.json", R"({"packageKind": "video", "title": "Clip"})");
  write_file(
      root / "video" / "timeline.otio.json",
      R"({"tracks": {"children": [{"name": "V1", "children": [{"metadata": {"assetId": "a", "durationMs": 2000}}, {"metadata": {"assetId": "b"}}]}]}})");
  write_file(root / "video" / "remotion.scene.json", R"({"scenes": [{"src": ""}], "fps": 30})");
  write_file(root / "video" / "assets.json", R"({"items": [{"assetId": "a", "absolutePath": "/media/a.mp4"}]})");
  Json video = value("manuscripts:get-package-state", "video")["state"];
  EXPECT_EQ(video["remotion"]["baseMedia"]["outputPath"], "/media/a.mp4");
  EXPECT_EQ(video["remotion"]["scenes"][0]["src"], "/media/a.mp4");
  EXPECT_EQ(video["timelineSummary"]["clipCount"], 2);
  EXPECT_EQ(video["videoProject"]["ffmpegRecipeSummary"], "Migrated from legacy timeline clip order.");
  EXPECT_EQ(video["videoProject"]["legacy"]["hasTimelineSummary"], true);
  write_file(root / "voice" / "manifest.json", R"({"packageKind": "audio"})");
  Json audio = value("manuscripts:get-package-state", "voice")["state"];
  // A read writes nothing; a new project is titled by the package's name.
  EXPECT_FALSE(fs::exists(root / "voice" / "editor.project.json"));
  EXPECT_EQ(audio["editorProject"]["tracks"].size(), 1u);
  EXPECT_EQ(audio["editorProject"]["project"]["title"], "voice");
  EXPECT_EQ(audio["videoProject"], nullptr);
  write_file(root / "post" / "manifest.json", R"({"packageKind": "post"})");
  Json post = value("manuscripts:get-package-state", "post")["state"];
  size_t richpost_keys = 0;
  for (const auto& [key, v] : post.items()) richpost_keys += key.starts_with("richpost");
  EXPECT_EQ(richpost_keys, 26u);

  Json script = value("manuscripts:update-package-script", {{"filePath", "video"}, {"content", "new script"}});
  EXPECT_EQ(script["script"]["body"], "new script");
  EXPECT_EQ(value("manuscripts:confirm-package-script", {{"filePath", "video"}})["script"]["approval"]["status"],
            "confirmed");
  EXPECT_EQ(value("manuscripts:save-post-variant",
                  {{"filePath", "post"}, {"platform", "XHS"}, {"content", "variant"}})["variantPath"],
            "variants/xhs.md");
  EXPECT_EQ(value("manuscripts:read-post-variant", {{"filePath", "post"}, {"platform", "xhs"}})["content"], "variant");
  EXPECT_EQ(value("manuscripts:get-post-bindings", "post")["bindings"]["targets"].size(), 1u);
  EXPECT_EQ(value("manuscripts:update-post-bindings",
                  {{"filePath", "post"}, {"bindings", {{"targets", Json::array()}}}})["bindings"]["targets"],
            Json::array());
  EXPECT_EQ(value("manuscripts:get-layout", nullptr), Json::object());
  value("manuscripts:save-layout", {{"tree", 280}});
  EXPECT_EQ(value("manuscripts:get-layout", nullptr), (Json{{"tree", 280}}));
  EXPECT_EQ(failure("manuscripts:add-package-track", {{"filePath", "video"}}),
            "Zarvo host does not recognize channel `manuscripts:add-package-track`.");

  // The planted proposals: one read and rejected, one accepted.
  write_file(root / "p1.md", "one");
  write_file(root / "p2.md", "two");
  EXPECT_EQ(value("manuscripts:get-write-proposal", {{"filePath", "p1.md"}})["proposal"]["proposedContent"],
            "one, revised");
  EXPECT_EQ(value("manuscripts:reject-write-proposal", {{"filePath", "p1.md"}})["removed"], true);
  Json rejected =
      app.wait_for([](const Json& line) { return line.value("event", "") == "manuscripts:write-proposal"; });
  EXPECT_EQ(rejected["payload"]["proposal"], nullptr);
  EXPECT_EQ(rejected["payload"]["filePath"], "p1.md");
  Json accepted = value("manuscripts:accept-write-proposal", {{"filePath", "p2.md"}});
  EXPECT_EQ(accepted["content"], "two, revised");
  EXPECT_EQ(*read_utf8_file(root / "p2.md"), "two, revised");
  app.wait_for([](const Json& line) {
    return line.value("event", "") == "manuscripts:write-proposal" && line["payload"].value("filePath", "") == "p2.md";
  });
  EXPECT_EQ(*read_utf8_file(root / "p1.md"), "one");
  EXPECT_EQ(app.finish(), 0);
}

}  // namespace
}  // namespace zarvo
