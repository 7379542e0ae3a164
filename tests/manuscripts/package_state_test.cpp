// The package state: summary and full forms over real folders, the rich-post
// keys, the video section with its migration and the audio package's
// created project; and the theme record with the default theme.
#include <gtest/gtest.h>

#include "helpers/file_utils.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_state.h"
#include "manuscripts/richpost_entries.h"
#include "manuscripts/richpost_themes.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

Json J(const std::string& text) { return Json::parse(text); }

Json state_of(const fs::path& folder) {
  auto state = read_manuscript_package_state(folder);
  EXPECT_TRUE(state.ok()) << state.error();
  return state.ok() ? *state : Json();
}

TEST(PackageState, SummaryForm) {
  TempEnv env;
  fs::path ms = env.root() / "manuscripts";
  fs::create_directories(ms / "trip-notes");
  write_file(ms / "trip-notes" / "assets.json", R"({"items": [1]})");
  Json s = state_of(ms / "trip-notes");
  EXPECT_EQ(s["manifest"]["title"], "trip-notes");
  EXPECT_EQ(s["manifest"]["draftType"], "richpost");
  EXPECT_EQ(s["manifest"]["kind"], "post");
  EXPECT_EQ(s["manifest"]["schemaVersion"], 1);
  EXPECT_TRUE(s["manifest"]["updatedAt"].is_number_integer());
  EXPECT_EQ(s["bindings"], default_package_bindings());
  EXPECT_EQ(s["assets"], J(R"({"items": []})"));
  EXPECT_EQ(s["richpostThemeCatalog"], nullptr);
  EXPECT_EQ(s.size(), 12u);
  struct Case {
    const char* name;
    const char* title;
  } titles[] = {{"Launch.final", "Launch"}, {".notes", ".notes"}, {"draft.md", "draft"}};
  for (const Case& c : titles) {
    if (std::string(c.name) == "draft.md") write_file(ms / c.name, "x");
    else fs::create_directories(ms / c.name);
    EXPECT_EQ(state_of(ms / c.name)["manifest"]["title"], c.title) << c.name;
  }
  fs::create_directories(ms / "dir-manifest" / "manifest.json");
  EXPECT_EQ(state_of(ms / "dir-manifest").size(), 12u);
}

TEST(PackageState, FullFormBasics) {
  TempEnv env;
  fs::path pkg = env.root() / "manuscripts" / "pkg";
  write_file(pkg / "manifest.json", "{broken");
  Json s = state_of(pkg);
  Json view = s["manifest"];
  EXPECT_EQ(view["draftType"], "longform");
  EXPECT_EQ(view["packageKind"], "article");
  EXPECT_EQ(view["title"], "pkg");
  EXPECT_EQ(view["videoAi"], nullptr);
  EXPECT_EQ(s["editorProject"], nullptr);
  EXPECT_EQ(s["videoProject"], nullptr);
  EXPECT_EQ(s["sceneUi"], J(R"({"focusedGroupId": null, "itemGroups": {}, "itemLocks": {}})"));
  EXPECT_EQ(s["timelineSummary"],
            J(R"({"clipCount":0,"clips":[],"sourceRefs":[],"trackCount":0,"trackNames":[],"trackUi":{}})"));
  EXPECT_EQ(s["remotion"]["version"], 2);
  size_t richpost_keys = 0;
  for (const auto& [key, value] : s.items()) richpost_keys += key.starts_with("richpost");
  EXPECT_EQ(richpost_keys, 26u);

  write_file(pkg / "manifest.json", R"({"packageKind": 7, "kind": "post"})");
  write_file(pkg / "track-ui.json", R"({"V1": {}})");
  EXPECT_EQ(state_of(pkg)["manifest"]["packageKind"], "post");  // 7 is no text: the folder's recognised kind
  write_file(pkg / "manifest.json", R"({"packageKind": 7, "kind": "video"})");
  EXPECT_EQ(state_of(pkg)["manifest"]["packageKind"], "article");
  write_file(pkg / "manifest.json", R"({"kind": " Video "})");
  EXPECT_EQ(state_of(pkg)["manifest"]["packageKind"], "video");
  EXPECT_EQ(state_of(pkg)["timelineSummary"]["trackUi"], Json::object());

  write_file(pkg / "manifest.json", R"({"packageKind": "article", "title": "T"})");
  write_file(pkg / "timeline.otio.json", R"({"tracks": {"children": [
      {"name": "V1", "children": [{}, {}]}, {"name": "A1", "children": [{}]}, {"children": []}]}})");
  Json t = state_of(pkg)["timelineSummary"];
  EXPECT_EQ(t["trackCount"], 3);
  EXPECT_EQ(t["clipCount"], 3);
  EXPECT_EQ(t["trackNames"], J(R"(["V1", "A1"])"));
  EXPECT_EQ(t["trackUi"], J(R"({"V1": {}})"));
  write_file(pkg / "timeline.otio.json", "nope");
  EXPECT_EQ(state_of(pkg)["timelineSummary"]["trackNames"], J(R"(["V1", "A1"])"));

  fs::create_directories(pkg / "content-map.json");
  Json m = state_of(pkg);
  EXPECT_EQ(m["contentMapExists"], true);
  EXPECT_EQ(m["contentMapFile"], (pkg / "content-map.json").string());
  EXPECT_TRUE(m["contentMapUpdatedAt"].is_number_integer());
  EXPECT_EQ(m["layoutTokensExists"], false);
  EXPECT_EQ(m["layoutTokensFile"], nullptr);
}

TEST(PackageState, RichPostSection) {
  TempEnv env;
  fs::path ms = env.root() / "ws" / "manuscripts";
  fs::path article = ms / "article";
  write_file(article / "manifest.json", R"({"packageKind": "article"})");
  fs::create_directories(article / "masters");
  fs::create_directories(article / "pages");
  Json a = state_of(article);
  EXPECT_EQ(a["richpostMastersDir"], (article / "masters").string());
  EXPECT_EQ(a["richpostPagesDir"], (article / "pages").string());
  EXPECT_EQ(a["richpostMasters"], Json::array());
  EXPECT_EQ(a["richpostTheme"], nullptr);
  EXPECT_EQ(a["richpostThemesDir"], nullptr);
  EXPECT_EQ(a["richpostMasterCount"], 0);

  fs::path post = ms / "post";
  write_file(post / "manifest.json", R"({"packageKind": "post", "richpostTypography": {"fontScale": 1.2}})");
  write_file(post / "richpost-page-plan.json",
             R"({"pages": [{"id": "intro"}, {"id": " "}, {"id": " body ", "label": 5, "template": "x"}]})");
  write_file(post / "pages" / "body.html", "<p>");
  for (const char* name :
       {"b.master.html", "a.master.html", "B.master.html", "x.master.html.master.html", "n.MASTER.HTML", "notes.txt"}) {
    write_file(post / "masters" / name, "m");
  }
  fs::create_directories(post / "masters" / "ending.master.html");
  Json p = state_of(post);
  EXPECT_EQ(p["richpostTheme"], J(R"({"description": "", "id": "default", "label": "默认主题", "source": "default"})"));
  EXPECT_EQ(p["richpostThemeId"], "default");
  EXPECT_EQ(p["richpostFontScale"], 1.2);
  EXPECT_EQ(p["richpostLineHeightScale"], 1.0);
  EXPECT_EQ(p["richpostThemesDir"], (env.root() / "ws" / "themes").string());
  EXPECT_EQ(p["richpostThemeRoot"], nullptr);
  EXPECT_EQ(p["richpostThemeMasters"].size(), 3u);
  // The store's built-in theme, installed by the listing, is the catalog's theme.
  ASSERT_EQ(p["richpostThemeCatalog"].size(), 1u);
  EXPECT_EQ(p["richpostThemeCatalog"][0]["id"], "crossroads-mint");
  EXPECT_EQ(p["richpostThemeCatalog"][0]["accentColor"], "#1f7d58");
  EXPECT_TRUE(fs::is_regular_file(env.root() / "ws" / "themes" / "crossroads-mint" / "crossroads-mint.json"));
  ASSERT_EQ(p["richpostPageCount"], 2);
  EXPECT_EQ(p["richpostPages"][0]["label"], "第 1 页");
  EXPECT_EQ(p["richpostPages"][0]["exists"], false);
  EXPECT_EQ(p["richpostPages"][0]["file"], nullptr);
  EXPECT_EQ(p["richpostPages"][0]["template"], "text-stack");
  EXPECT_EQ(p["richpostPages"][0]["title"], nullptr);
  EXPECT_EQ(p["richpostPages"][1]["id"], "body");
  EXPECT_EQ(p["richpostPages"][1]["label"], 5);
  EXPECT_EQ(p["richpostPages"][1]["file"], (post / "pages" / "body.html").string());
  std::vector<std::string> ids;
  for (const Json& m : p["richpostMasters"]) ids.push_back(m["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"B", "a", "b", "x"}));
  EXPECT_EQ(p["richpostMasters"][3]["file"], (post / "masters" / "x.master.html").string());
  EXPECT_EQ(p["richpostMasters"][3]["updatedAt"], nullptr);
  EXPECT_EQ(p["richpostMasterCount"], 4);

  // A snapshot theme is the package's theme and joins the catalog.
  Json manifest = {{"packageKind", "post"},
                   {"richpostTypography", nullptr},
                   {"richpostThemeSnapshot", richpost_theme_spec_to_value(default_richpost_theme())}};
  manifest["richpostThemeSnapshot"]["id"] = "mine";
  manifest["richpostThemeSnapshot"]["source"] = "";
  write_file(post / "manifest.json", manifest.dump());
  fs::create_directories(env.root() / "ws" / "themes" / "mine" / "assets");
  Json s = state_of(post);
  EXPECT_EQ(s["richpostThemeId"], "mine");
  EXPECT_EQ(s["richpostTheme"]["source"], "custom");
  EXPECT_EQ(s["richpostTypography"], nullptr);
  EXPECT_EQ(s["richpostFontScale"], 1.0);
  EXPECT_EQ(s["richpostThemeRoot"], (env.root() / "ws" / "themes" / "mine").string());
  EXPECT_EQ(s["richpostThemeAssetsDir"], (env.root() / "ws" / "themes" / "mine" / "assets").string());
  EXPECT_EQ(s["richpostThemeConfigFile"], nullptr);
  std::vector<std::string> catalog;
  for (const Json& t : s["richpostThemeCatalog"]) catalog.push_back(t["id"]);
  EXPECT_EQ(catalog, (std::vector<std::string>{"crossroads-mint", "mine"}));  // by label, byte order
}

TEST(PackageState, VideoAndAudioSections) {
  TempEnv env;
  fs::path ms = env.root() / "manuscripts";
  fs::path video = ms / "clip";
  write_file(video / "manifest.json", R"({"packageKind": "video", "title": "Clip"})");
  write_file(video / "content.md", "the script");
  Json v = state_of(video);
  EXPECT_EQ(v["editorProject"], nullptr);
  Json vp = v["videoProject"];
  EXPECT_EQ(vp["legacy"], J(R"({"hasEditorProject": false, "hasTimelineSummary": false})"));
  EXPECT_EQ(vp["scriptApproval"], pending_script_approval(""));
  EXPECT_EQ(vp["scriptBody"], "the script");
  EXPECT_EQ(vp["remotion"], v["remotion"]);
  EXPECT_EQ(v["remotion"]["version"], 2);
  EXPECT_EQ(vp["baseMedia"]["status"], "missing");
  EXPECT_EQ(vp["brief"], J(R"({"content": null, "source": null, "updatedAt": null})"));

  write_file(video / "manifest.json", R"({"packageKind": "video", "videoAi": {"scriptApproval": null, "brief": "b"}})");
  write_file(video / "assets.json", R"({"items": {"a": 1}})");
  write_file(
      video / "timeline.otio.json",
      R"({"tracks": {"children": [{"name": "V1", "children": [{"metadata": {"assetId": "x", "durationMs": 2000}}]}]}})");
  write_file(video / "remotion.scene.json", R"({"scenes": [{"src": ""}], "render": {"outputPath": "/out.mp4"}})");
  Json v2 = state_of(video);
  EXPECT_EQ(v2["videoProject"]["scriptApproval"], nullptr);
  EXPECT_EQ(v2["videoProject"]["brief"]["content"], "b");
  EXPECT_EQ(v2["videoProject"]["assets"], Json::array());
  EXPECT_EQ(v2["assets"], J(R"({"items": {"a": 1}})"));
  EXPECT_EQ(v2["videoProject"]["legacy"]["hasTimelineSummary"], true);
  EXPECT_EQ(v2["videoProject"]["renderOutput"], "/out.mp4");
  EXPECT_EQ(v2["videoProject"]["ffmpegRecipeSummary"], "Migrated from legacy timeline clip order.");
  EXPECT_EQ(v2["remotion"]["baseMedia"]["sourceAssetIds"], J(R"(["x"])"));

  write_file(video / "manifest.json", R"({"packageKind": "video"})");
  write_file(video / "editor.project.json",
             R"({"ai": {"scriptApproval": {"status": "confirmed"}}, "tracks": [{"id": "V1"}],
      "items": [{"id": "i", "durationMs": 1000}, {"id": "j", "fromMs": 1000}], "stage": {"itemOrder": [1]}})");
  fs::remove(video / "remotion.scene.json");
  Json v3 = state_of(video);
  EXPECT_EQ(v3["videoProject"]["scriptApproval"], J(R"({"status": "confirmed"})"));
  EXPECT_EQ(v3["videoProject"]["legacy"]["hasEditorProject"], true);
  EXPECT_EQ(v3["timelineSummary"]["clipCount"], 2);
  EXPECT_EQ(v3["sceneUi"], J(R"({"itemOrder": [1]})"));
  EXPECT_EQ(v3["remotion"]["ffmpegRecipe"]["source"], "editor_or_timeline");
  // The state read never writes a video package's files.
  EXPECT_FALSE(fs::exists(video / "remotion.scene.json"));
  write_file(video / "editor.project.json", "{bad");
  EXPECT_EQ(state_of(video)["editorProject"], Json::object());

  fs::path audio = ms / "voice";
  write_file(audio / "manifest.json", R"({"packageKind": "audio"})");
  Json a = state_of(audio);
  // The state read keeps a new project in memory: it writes nothing.
  EXPECT_FALSE(fs::exists(audio / "editor.project.json"));
  EXPECT_EQ(a["editorProject"]["project"]["title"], "voice");
  EXPECT_EQ(a["editorProject"]["tracks"].size(), 1u);
  EXPECT_EQ(a["videoProject"], nullptr);
  EXPECT_EQ(state_of(audio)["videoProject"], nullptr);
  write_file(audio / "editor.project.json", "{bad");
  EXPECT_EQ(read_manuscript_package_state(audio).error(), "editor.project.json cannot be read: not valid JSON");
}

TEST(RichpostTheme, RecordForms) {
  RichpostThemeSpec def = default_richpost_theme();
  EXPECT_EQ(def.heading_font.size(), 61u);
  auto back = deserialize_richpost_theme_spec(richpost_theme_spec_to_value(def));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, def);
  RichpostThemeSpec other = default_richpost_theme();
  other.id = "x";
  EXPECT_EQ(default_richpost_theme().id, "default");

  Json object = richpost_theme_spec_to_value(def);
  object["extra"] = 1;
  EXPECT_TRUE(deserialize_richpost_theme_spec(object).ok());
  struct Case {
    std::function<void(Json&)> change;
    std::string error_part;
  } cases[] = {
      {[](Json& o) { o.erase("source"); }, "missing field `source`"},
      {[](Json& o) {
         o.erase("label");
         o.erase("source");
       },
       "missing field `label`"},
      {[](Json& o) {
         o["shellbg"] = o["shellBg"];
         o.erase("shellBg");
       },
       "missing field `shellBg`"},
      {[](Json& o) { o["description"] = nullptr; }, "invalid type: null"},
      {[](Json& o) { o["coverFrame"].erase("h"); }, "missing field `h`"},
      {[](Json& o) { o["coverFrame"]["x"] = "0.1"; }, "invalid type"},
      {[](Json& o) { o["coverFrame"] = J("[0.1, 0.2, 0.7]"); }, "invalid length 3"},
      {[](Json& o) { o["coverFrame"] = J("[0.1, 0.2, 0.7, 0.6, 1]"); }, "invalid length 5"},
  };
  for (const Case& c : cases) {
    Json changed = richpost_theme_spec_to_value(def);
    c.change(changed);
    auto read = deserialize_richpost_theme_spec(changed);
    ASSERT_FALSE(read.ok()) << c.error_part;
    EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
  }
  EXPECT_TRUE(deserialize_richpost_theme_spec(Json::object({{"description", ""}})).error().find("missing field `id`") !=
              std::string::npos);
  Json frames = richpost_theme_spec_to_value(def);
  frames["coverFrame"] = J("[0.1, 0.2, 0.7, 0.6]");
  frames["bodyFrame"] = J(R"({"h": 1, "w": 1, "x": 0, "y": 0})");
  frames["endingFrame"] = J(R"({"x": -0.2, "y": 0, "w": 1.5, "h": 1})");
  auto read = deserialize_richpost_theme_spec(frames);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->cover_frame, (RichpostZoneFrame{0.1, 0.2, 0.7, 0.6}));
  EXPECT_EQ(read->body_frame, (RichpostZoneFrame{0, 0, 1, 1}));
  EXPECT_EQ(read->ending_frame.x, -0.2);

  Json array = Json::array();
  for (const char* key : {"id",
                          "label",
                          "description",
                          "shellBg",
                          "previewCardBg",
                          "previewCardBorder",
                          "previewCardShadow",
                          "pageBg",
                          "surfaceBg",
                          "surfaceBorder",
                          "surfaceShadow",
                          "surfaceRadius",
                          "imageRadius",
                          "headingColor",
                          "bodyColor",
                          "text",
                          "muted",
                          "accent",
                          "headingFont",
                          "bodyFont",
                          "coverFrame",
                          "bodyFrame",
                          "endingFrame",
                          "coverBackgroundPath",
                          "bodyBackgroundPath",
                          "endingBackgroundPath",
                          "source"}) {
    array.push_back(object[key]);
  }
  EXPECT_EQ(*deserialize_richpost_theme_spec(array), def);
  Json short_array = array;
  short_array.erase(short_array.size() - 1);
  EXPECT_NE(deserialize_richpost_theme_spec(short_array).error().find("invalid length 26"), std::string::npos);
  Json long_array = array;
  long_array.push_back("x");
  EXPECT_NE(deserialize_richpost_theme_spec(long_array).error().find("28"), std::string::npos);
  EXPECT_NE(deserialize_richpost_theme_spec(Json("x")).error().find("struct RichpostThemeSpec"), std::string::npos);
  EXPECT_NE(read_richpost_zone_frame(Json(nullptr)).error().find("struct RichpostZoneFrame"), std::string::npos);
  EXPECT_EQ(richpost_theme_spec_field_index("id"), 0u);
  EXPECT_EQ(richpost_theme_spec_field_index("source"), 26u);
  EXPECT_EQ(richpost_theme_spec_field_index("shell_bg"), std::nullopt);
  EXPECT_EQ(richpost_zone_frame_to_value({1, 2, 3, 4}), J(R"({"h": 4.0, "w": 3.0, "x": 1.0, "y": 2.0})"));
}

}  // namespace
}  // namespace zarvo
