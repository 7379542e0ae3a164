// The package files: creation orders and kinds, the kinds a reader
// recognises, the bindings' targets, asset entries, media kinds, theme
// master entries and the script approval of a video package.
#include <gtest/gtest.h>

#include "helpers/file_utils.h"
#include "manuscripts/manuscript_package.h"
#include "manuscripts/package_files.h"
#include "manuscripts/richpost_held_folders.h"
#include "manuscripts/package_json.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

TEST(PackageFiles, CreationKindsAndFiles) {
  TempEnv env;
  struct Case {
    const char* kind;
    const char* package_kind;
    const char* draft_type;
  } cases[] = {{"richpost", "post", "richpost"},    {"post", "post", "richpost"}, {"article", "article", "longform"},
               {"longform", "article", "longform"}, {"", "article", "longform"},  {"Post", "article", "longform"}};
  int n = 0;
  for (const Case& c : cases) {
    fs::path folder = env.root() / "deep" / std::to_string(n++) / "pkg";
    fs::create_directories(folder);
    Result<HeldFolder> held = HeldFolder::open_real(folder);
    ASSERT_TRUE(held.ok()) << held.error();
    ASSERT_TRUE(create_manuscript_package(*held, "", c.kind, "").ok());
    Json manifest = read_json_or_default(folder / "manifest.json", nullptr);
    EXPECT_EQ(manifest["packageKind"], c.package_kind) << c.kind;
    EXPECT_EQ(manifest["draftType"], c.draft_type) << c.kind;
    EXPECT_EQ(manifest["title"], "");
    EXPECT_TRUE(manifest["createdAt"].is_number_integer());
    EXPECT_EQ(*read_utf8_file(folder / "content.md"), "");
    EXPECT_EQ(read_json_or_default(folder / "cover.json", nullptr), Json({{"assetId", nullptr}}));
    EXPECT_EQ(read_json_or_default(folder / "assets.json", nullptr), Json({{"items", Json::array()}}));
    EXPECT_EQ(read_json_or_default(folder / "images.json", nullptr), Json({{"items", Json::array()}}));
  }
}

TEST(PackageFiles, RecognisedKindsAreOnlyPostAndArticle) {
  TempEnv env;
  fs::path pkg = env.root() / "pkg";
  struct Case {
    const char* manifest;
    std::optional<std::string> want;
  } cases[] = {
      {R"({"kind": "Post "})", "post"},
      {R"({"packageKind": "video"})", std::nullopt},
      {R"({"packageKind": "  ", "kind": "article"})", "article"},
      {R"({"packageKind": "audio", "kind": "post"})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    write_file(pkg / "manifest.json", c.manifest);
    EXPECT_EQ(recognised_package_kind(pkg), c.want) << c.manifest;
  }
}

TEST(PackageFiles, VariantTargetsOnePerPlatform) {
  Json bindings = "not an object";
  upsert_variant_target(bindings, "xhs", "variants/xhs.md");
  EXPECT_EQ(bindings["targets"],
            Json::parse(R"([{"platform":"xhs","status":"draft","variantPath":"variants/xhs.md"}])"));
  EXPECT_EQ(bindings["media"], Json::array());
  bindings["targets"][0]["status"] = "published";
  upsert_variant_target(bindings, "xhs", "variants/xhs-2.md");
  upsert_variant_target(bindings, "wechat", "variants/wechat.md");
  ASSERT_EQ(bindings["targets"].size(), 2u);
  EXPECT_EQ(bindings["targets"][0]["status"], "published");
  EXPECT_EQ(bindings["targets"][0]["variantPath"], "variants/xhs-2.md");
  Json odd = {{"targets", "x"}};
  upsert_variant_target(odd, "a", "variants/a.md");
  EXPECT_EQ(odd["targets"].size(), 1u);
}

TEST(PackageFiles, AssetPathsAndMediaKinds) {
  struct PathCase {
    const char* asset;
    std::optional<std::string> want;
  } paths[] = {
      {R"({"absolutePath": " ", "mediaPath": " /m/a.mp4 "})", "/m/a.mp4"},
      {R"({"src": "clip.mov"})", "clip.mov"},
      {R"({"absolutePath": 5, "relativePath": "r.png"})", "r.png"},
      {R"({"previewUrl": "u", "relativePath": "r"})", "u"},
      {R"([1])", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const PathCase& c : paths) EXPECT_EQ(asset_path_text(Json::parse(c.asset)), c.want) << c.asset;

  using O = std::optional<std::string>;
  struct KindCase {
    O mime, path;
    const char* want;
  } kinds[] = {
      {"Video/MP4", std::nullopt, "video"}, {"text/plain", "x.MP3", "audio"},      {"image", "a.svg", "image"},
      {std::nullopt, "a.webm", "video"},    {std::nullopt, ".ogg", "audio"},       {std::nullopt, "a.tiff", "video"},
      {std::nullopt, "mp4", "video"},       {std::nullopt, std::nullopt, "video"}, {" audio/x ", "a.png", "audio"},
      {std::nullopt, "p.jpeg", "image"},
  };
  for (const KindCase& c : kinds)
    EXPECT_EQ(media_kind_of(c.mime, c.path), c.want) << c.mime.value_or("-") << c.path.value_or("-");

  std::vector<std::string> list;
  for (O text : {O(" a "), O("a"), O(""), O(std::nullopt), O("b")}) push_unique_trimmed(list, text);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));

  auto index = index_assets_by_id(Json::parse(R"({"assets": [{"id": "x", "n": 1}, {"id": "x", "n": 2}, {"id": 7}]})"));
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index["x"]["n"], 2);
  EXPECT_TRUE(index_assets_by_id(Json::object()).empty());
}

TEST(PackageFiles, EditorAssetsFromEntries) {
  struct Case {
    const char* entry;
    const char* want;
  } cases[] = {
      {R"({"absolutePath": "", "mediaPath": "/m/a.mp4", "assetId": "a1"})",
       R"({"durationMs":null,"id":"a1","kind":"video","metadata":{"absolutePath":"","boundManuscriptPath":null,"exists":true,"previewUrl":null,"relativePath":null},"mimeType":null,"src":"","title":"素材"})"},
      {R"({"assetId": 9, "mimeType": "audio/mpeg", "relativePath": "r.bin", "title": null, "exists": false})",
       R"({"durationMs":null,"id":9,"kind":"audio","metadata":{"absolutePath":null,"boundManuscriptPath":null,"exists":false,"previewUrl":null,"relativePath":"r.bin"},"mimeType":"audio/mpeg","src":"r.bin","title":null})"},
      {R"({"assetId": "b", "mimeType": 5, "mediaPath": "x.png"})",
       R"({"durationMs":null,"id":"b","kind":"image","metadata":{"absolutePath":null,"boundManuscriptPath":null,"exists":true,"previewUrl":null,"relativePath":null},"mimeType":null,"src":"x.png","title":"素材"})"},
      {R"("text")",
       R"({"durationMs":null,"id":"asset-0","kind":"video","metadata":{"absolutePath":null,"boundManuscriptPath":null,"exists":true,"previewUrl":null,"relativePath":null},"mimeType":null,"src":"","title":"素材"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editor_asset_from_entry(Json::parse(c.entry), "asset-0"), Json::parse(c.want)) << c.entry;
  }
  Json generated = editor_asset_from_entry(Json(3));
  EXPECT_TRUE(generated["id"].get<std::string>().starts_with("asset-"));
}

TEST(PackageFiles, ThemeMasterEntriesListAllThree) {
  TempEnv env;
  fs::path pkg = env.root() / "ws" / "manuscripts" / "p";
  fs::create_directories(pkg);
  fs::path cover = env.root() / "ws" / "themes" / "t1" / "masters" / "cover.master.html";
  write_file(cover, "<html>");
  Json entries =
      theme_master_entries(pkg, held_richpost_theme_store(pkg, false).value(), "t1", {"cover", "body", "ending"});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["id"], "cover");
  EXPECT_EQ(entries[0]["file"], cover.string());
  EXPECT_EQ(entries[0]["fileUrl"], "file://" + cover.string());
  EXPECT_TRUE(entries[0]["updatedAt"].is_number_integer());
  for (int i : {1, 2}) {
    EXPECT_EQ(
        entries[i],
        Json({{"file", nullptr}, {"fileUrl", nullptr}, {"id", i == 1 ? "body" : "ending"}, {"updatedAt", nullptr}}));
  }
}

TEST(PackageFiles, ScriptApprovalAndState) {
  EXPECT_EQ(pending_script_approval("system")["lastScriptUpdateSource"], "system");
  EXPECT_EQ(pending_script_approval("   ")["lastScriptUpdateSource"], nullptr);
  EXPECT_EQ(pending_script_approval(" a ")["lastScriptUpdateSource"], " a ");
  EXPECT_EQ(pending_script_approval("")["status"], "pending");

  TempEnv env;
  fs::path pkg = env.root() / "pkg";
  write_file(pkg / "content.md", "script");
  Json state = read_package_script_state(pkg, Json::object());
  EXPECT_EQ(state, Json({{"approval", pending_script_approval("")}, {"body", "script"}}));
  EXPECT_EQ(read_package_script_state(pkg, Json::parse(R"({"videoAi": {"scriptApproval": null}})"))["approval"],
            nullptr);
  EXPECT_EQ(read_package_script_state(pkg, Json{{"entry", "missing.md"}})["body"], "");
  // An entry file that is a link is not read, wherever it leads: the
  // package's files are read beneath its folder with no link followed.
  write_file(env.root() / "secret.md", "secret");
  fs::create_symlink(env.root() / "secret.md", pkg / "out.md");
  EXPECT_EQ(read_package_script_state(pkg, Json{{"entry", "out.md"}})["body"], "");
  fs::create_symlink(pkg / "content.md", pkg / "in.md");
  EXPECT_EQ(read_package_script_state(pkg, Json{{"entry", "in.md"}})["body"], "");
}

TEST(PackageJson, IntegersAndFrames) {
  EXPECT_EQ(json_int64_member(Json::parse(R"({"a": 1500.0})"), "a"), std::nullopt);
  EXPECT_EQ(json_int64_member(Json::parse(R"({"a": -3})"), "a"), -3);
  EXPECT_EQ(json_int64_member(Json::parse(R"({"a": 18446744073709551615})"), "a"), std::nullopt);
  EXPECT_EQ(json_int64_member(Json::parse(R"({"a": 9223372036854775807})"), "a"), INT64_MAX);
  EXPECT_EQ(ms_to_frames(1250, 30), 38);
  EXPECT_EQ(ms_to_frames(-1250, 30), -38);
  EXPECT_EQ(round_saturated(1e30), INT64_MAX);
  EXPECT_EQ(round_saturated(-1e30), INT64_MIN);
  EXPECT_EQ(round_saturated(std::nan("")), 0);
  Json doc = Json::parse(R"({"a": {"b": [1, {"c": 2}]}, "x~y": 3, "p/q": 4})");
  EXPECT_EQ(*find_pointer(doc, "/a/b/1/c"), 2);
  EXPECT_EQ(*find_pointer(doc, "/x~0y"), 3);
  EXPECT_EQ(*find_pointer(doc, "/p~1q"), 4);
  EXPECT_EQ(find_pointer(doc, "/a/b/7"), nullptr);
  EXPECT_EQ(find_pointer(doc, "/a/b/0/c"), nullptr);
}

}  // namespace
}  // namespace zarvo
