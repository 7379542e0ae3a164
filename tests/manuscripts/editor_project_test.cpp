// The editor project: track rules, animation layers and motion items, the
// skeleton, the assembly from package files and the load that creates,
// completes and migrates "editor.project.json", writes only on change and
// only for a writer, beneath the package folder held.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "helpers/file_utils.h"
#include "helpers/held_folder.h"
#include "manuscripts/animation_layers.h"
#include "manuscripts/editor_project.h"
#include "manuscripts/editor_tracks.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

Json J(const char* text) { return Json::parse(text); }

HeldFolder held(const fs::path& folder) { return HeldFolder::open_real(folder).value(); }

TEST(EditorTracks, KindsAndViewStates) {
  struct Case {
    const char* id;
    const char* kind;
  } kinds[] = {{"a1", "audio"},  {" s2 ", "subtitle"}, {"C1", "subtitle"}, {"t", "text"},
               {"m9", "motion"}, {"V2", "video"},      {"", "video"},      {"字幕", "video"}};
  for (const Case& c : kinds) EXPECT_EQ(track_kind_from_id(c.id), c.kind) << c.id;

  Json stored =
      J(R"({"A1": {"muted": true, "volume": 0.3, "color": "red"}, "V1": {"muted": true, "volume": 0.3, "hidden": true},
                      "T1": {"solo": true}, "S1": "text", "X1": [1]})");
  Json a1 = merge_track_ui("A1", stored, "audio");
  EXPECT_EQ(a1["muted"], true);
  EXPECT_EQ(a1["volume"], 0.3);
  EXPECT_EQ(a1["color"], "red");
  EXPECT_EQ(a1["hidden"], false);
  Json v1 = merge_track_ui("V1", stored, "video");
  EXPECT_EQ(v1["muted"], false);
  EXPECT_TRUE(v1["volume"].is_number_float());
  EXPECT_EQ(v1["hidden"], true);
  EXPECT_EQ(merge_track_ui("T1", stored, "text")["solo"], false);
  EXPECT_EQ(merge_track_ui("S1", stored, "subtitle"), default_track_ui());
  EXPECT_EQ(merge_track_ui("X1", stored, "video"), default_track_ui());
  EXPECT_EQ(merge_track_ui("A1", Json("x"), "audio"), default_track_ui());
  EXPECT_EQ(json_compact_text(default_track_ui()),
            R"({"collapsed":false,"hidden":false,"locked":false,"muted":false,"solo":false,"volume":1.0})");
  Json stage = stage_from_document(J(R"({"focusedGroupId": 4, "itemLocks": {"a": true}, "extra": 1})"));
  EXPECT_EQ(stage["focusedGroupId"], 4);
  EXPECT_EQ(stage["itemOrder"], Json::array());
  EXPECT_FALSE(stage.contains("extra"));
  EXPECT_EQ(stage_from_document(Json("x")), default_stage_state());
}

TEST(AnimationLayers, FromSceneEntries) {
  Json scenes = J(R"([{"clipId": " c1 ", "id": "s1", "startFrame": 45, "durationInFrames": 30, "overlayTitle": null},
                      {"clipId": "  ", "startFrame": 45.0},
                      {"clipId": 7, "startFrame": -30, "motionPreset": "pop", "overlays": [1], "entities": "e"}])");
  Json layers = animation_layers_from_scenes(scenes, 30, J(R"({"renderMode": "full"})"),
                                             [](std::string_view kind) { return std::string(kind) + "-X"; });
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[0]["bindings"], J(R"([{"targetId": " c1 ", "type": "clip"}])"));
  EXPECT_EQ(layers[0]["id"], "s1");
  EXPECT_EQ(layers[0]["name"], nullptr);
  EXPECT_EQ(layers[0]["fromMs"], 1500);
  EXPECT_EQ(layers[0]["durationMs"], 1000);
  EXPECT_EQ(layers[1]["bindings"], Json::array());
  EXPECT_EQ(layers[1]["fromMs"], 0);
  EXPECT_EQ(layers[1]["durationMs"], 3000);
  EXPECT_EQ(layers[1]["id"], "animation-layer-X");
  EXPECT_EQ(layers[2]["name"], "动画层 3");
  EXPECT_EQ(layers[2]["trackId"], "M3");
  EXPECT_EQ(layers[2]["zIndex"], 2);
  EXPECT_EQ(layers[2]["fromMs"], -1000);
  EXPECT_EQ(layers[2]["props"],
            J(R"({"overlayBody": null, "overlayTitle": null, "overlays": [1], "templateId": "pop"})"));
  EXPECT_EQ(layers[2]["entities"], "e");
  for (const Json& layer : layers) EXPECT_EQ(layer["renderMode"], "full");
  EXPECT_EQ(animation_layers_from_scenes(scenes, 30, Json::object())[0]["renderMode"], "motion-layer");
  EXPECT_EQ(animation_layers_from_scenes(J(R"([{}])"), 24, Json::object())[0]["durationMs"], 3750);
  EXPECT_EQ(animation_layers_from_scenes(J(R"([{"startFrame": 1}])"), 24, Json::object())[0]["fromMs"], 42);
  Json zero = animation_layers_from_scenes(J(R"([{"startFrame": 0}, {"startFrame": 3}])"), 0, Json::object());
  EXPECT_EQ(zero[0]["fromMs"], 0);
  EXPECT_EQ(zero[1]["fromMs"], INT64_MAX);
}

TEST(AnimationLayers, MotionItems) {
  struct Case {
    const char* layer;
    const char* key;
    const char* want;
  } cases[] = {
      {R"({"bindings": [{"type": "clip", "targetId": 3}, {"type": "clip", "targetId": "b"}]})", "bindItemId", "null"},
      {R"({"bindings": [{"type": "other", "targetId": "a"}]})", "bindItemId", "null"},
      {R"({"bindings": [{"type": "clip", "targetId": " a "}]})", "bindItemId", R"(" a ")"},
      {R"({"props": {"overlayTitle": null}, "name": "n"})", "props",
       R"({"entities": [], "overlayBody": null, "overlayTitle": null, "overlays": []})"},
      {R"({"name": "n"})", "props", R"({"entities": [], "overlayBody": null, "overlayTitle": "n", "overlays": []})"},
      {R"({"name": "n"})", "templateId", R"("static")"},
      {R"({})", "trackId", R"("M1")"},
      {R"({})", "fromMs", "0"},
      {R"({})", "durationMs", "2000"},
      {R"({"entities": [1], "props": {"entities": [2]}})", "props",
       R"({"entities": [1], "overlayBody": null, "overlayTitle": null, "overlays": []})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(motion_item_from_layer(J(c.layer))[c.key], J(c.want)) << c.layer << " " << c.key;
  Json item = motion_item_from_layer(Json("x"));
  EXPECT_EQ(item["type"], "motion");
  EXPECT_TRUE(item["id"].get<std::string>().starts_with("motion-item-"));
}

TEST(EditorProject, Skeleton) {
  Json p = build_default_editor_project("T", "body", 1080, 1920, 30);
  EXPECT_EQ(p["project"]["ratioPreset"], "9:16");
  EXPECT_EQ(build_default_editor_project("T", "", 1920, 1080, 30)["project"]["ratioPreset"], "16:9");
  EXPECT_EQ(build_default_editor_project("T", "", 5, 5, 30)["project"]["ratioPreset"], "16:9");
  ASSERT_EQ(p["tracks"].size(), 5u);
  const char* ids[] = {"V1", "A1", "S1", "T1", "M1"};
  const char* kinds[] = {"video", "audio", "subtitle", "text", "motion"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(p["tracks"][i]["id"], ids[i]);
    EXPECT_EQ(p["tracks"][i]["kind"], kinds[i]);
    EXPECT_EQ(p["tracks"][i]["order"], i);
    EXPECT_TRUE(p["tracks"][i]["ui"]["volume"].is_number_float());
  }
  EXPECT_EQ(p["script"]["body"], "body");
  EXPECT_EQ(p["ai"]["motionPrompt"], std::string(kDefaultMotionPrompt));
  EXPECT_EQ(std::string(kDefaultMotionPrompt).size(), 90u);
  EXPECT_EQ(p["ai"]["scriptApproval"]["lastScriptUpdateSource"], "system");
  EXPECT_TRUE(p["ai"]["scriptApproval"]["lastScriptUpdateAt"].is_number_integer());
}

TEST(EditorProject, AssemblyFromPackageFiles) {
  TempEnv env;
  fs::path pkg = env.root() / "my.trip.v2";
  write_file(pkg / "manifest.json", R"({"title": "Trip"})");
  Json only_manifest = assemble_editor_project(held(pkg), "my.trip.v2");
  EXPECT_EQ(only_manifest["project"]["title"], "Trip");
  EXPECT_EQ(only_manifest["script"]["body"], "");
  EXPECT_EQ(only_manifest["project"]["width"], 1080);
  EXPECT_EQ(only_manifest["assets"], Json::array());
  ASSERT_EQ(only_manifest["tracks"].size(), 1u);
  EXPECT_EQ(only_manifest["tracks"][0]["id"], "M1");
  ASSERT_EQ(only_manifest["items"].size(), 1u);
  Json motion = only_manifest["items"][0];
  EXPECT_EQ(motion["id"], "scene-1");
  EXPECT_EQ(motion["trackId"], "M1");
  EXPECT_EQ(motion["bindItemId"], nullptr);
  EXPECT_EQ(motion["durationMs"], 3000);
  EXPECT_EQ(motion["templateId"], "static");
  EXPECT_EQ(only_manifest["stage"], default_stage_state());
  EXPECT_FALSE(only_manifest.contains("transitions"));

  write_file(pkg / "manifest.json", "{}");
  EXPECT_EQ(assemble_editor_project(held(pkg), "my.trip.v2")["project"]["title"], "my.trip");
  EXPECT_EQ(assemble_editor_project(held(pkg), ".notes")["project"]["title"], ".notes");
  EXPECT_EQ(assemble_editor_project(held(pkg), "")["project"]["title"], "Untitled");

  write_file(pkg / "timeline.otio.json", R"({"tracks": {"children": [
      {"name": "V1", "kind": "Video", "children": [{"metadata": {"clipId": "c1", "assetKind": "video"}}]},
      {"name": "A1", "kind": "Audio", "children": [{"metadata": {"clipId": "c2", "assetKind": "audio"}}]},
      {"name": "V2", "children": [{"name": "Hello", "metadata": {"clipId": "c3", "assetKind": "text"}}]},
      {"name": "", "children": [{"metadata": {"clipId": "c4"}}]}]}})");
  write_file(pkg / "remotion.scene.json", R"({"width": 720.0, "fps": 0, "raw": {"brief": 1}, "scenes": []})");
  write_file(pkg / "scene-ui.json", R"({"itemLocks": {"x": true}})");
  write_file(pkg / "track-ui.json", R"({"A1": {"muted": true}})");
  Json p = assemble_editor_project(held(pkg), "my.trip.v2");
  std::vector<std::string> track_ids;
  for (const Json& t : p["tracks"]) track_ids.push_back(t["id"]);
  EXPECT_EQ(track_ids, (std::vector<std::string>{"", "A1", "M1", "T1", "V1", "V2"}));
  EXPECT_EQ(p["tracks"][1]["ui"]["muted"], true);
  EXPECT_EQ(p["project"]["width"], 1080);
  EXPECT_EQ(p["project"]["fps"], 0);
  EXPECT_EQ(p["ai"]["lastMotionBrief"], J(R"({"brief": 1})"));
  EXPECT_EQ(p["stage"]["itemLocks"], J(R"({"x": true})"));
  EXPECT_EQ(p["stage"]["itemOrder"], Json::array());
  ASSERT_EQ(p["items"].size(), 4u);
  EXPECT_EQ(p["items"][2]["type"], "text");
  EXPECT_EQ(p["items"][2]["trackId"], "T1");
  EXPECT_EQ(p["items"][2]["text"], "Hello");
  EXPECT_EQ(p["items"][3]["trackId"], "");
  EXPECT_EQ(p["items"][3]["type"], "media");
}

// The project of the package folder `pkg` as a writer loads it: held, and
// stored when it changed.
Result<Json> load_editor_project(const fs::path& pkg) {
  Result<HeldFolder> held = HeldFolder::open_real(pkg);
  if (!held.ok()) return std::move(held).take_error();
  return load_editor_project(*held, true);
}

int64_t file_change_ns(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<int64_t>(st.st_ino) * 1000000007 + st.st_ctim.tv_nsec;
}

TEST(EditorProject, LoadCreatesCompletesMigratesAndWritesOnlyOnChange) {
  TempEnv env;
  fs::path pkg = env.root() / "audio-pkg";
  write_file(pkg / "manifest.json", R"({"packageKind": "audio"})");
  write_file(pkg / "assets.json",
             R"({"items": [{"mediaPath": "a.mp3"}, {"mediaPath": "b.mp3"}, {"mediaPath": "c.mp3"}]})");
  auto created = load_editor_project(pkg);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(read_json_or_default(pkg / "editor.project.json", nullptr), *created);
  // Default ids written in one load are unique within their list.
  std::set<std::string> ids;
  for (const Json& asset : (*created)["assets"]) ids.insert(asset["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 3u);
  int64_t before = file_change_ns(pkg / "editor.project.json");
  auto again = load_editor_project(pkg);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *created);
  EXPECT_EQ(file_change_ns(pkg / "editor.project.json"), before);

  // An older file: its AI section is completed, its scene animation moved in.
  write_file(pkg / "editor.project.json",
             R"({"ai": "old", "items": [{"type": "media", "id": "m1"}, {"type": "motion", "id": "old"}]})");
  write_file(pkg / "remotion.scene.json",
             R"({"fps": 29.97, "scenes": [{"startFrame": 30}, {"startFrame": 60}], "transitions": null})");
  auto completed = load_editor_project(pkg);
  ASSERT_TRUE(completed.ok()) << completed.error();
  EXPECT_EQ(
      (*completed)["ai"],
      J((R"({"lastEditBrief": null, "lastMotionBrief": null, "motionPrompt": ")" + std::string(kDefaultMotionPrompt) +
         R"(", "scriptApproval": {"confirmedAt": null, "lastScriptUpdateAt": null, "lastScriptUpdateSource": null, "status": "pending"}})")
            .c_str()));
  // A motion item keeps the project from migrating.
  EXPECT_EQ((*completed)["items"].size(), 2u);
  EXPECT_FALSE(completed->contains("animationLayers"));

  write_file(pkg / "editor.project.json", R"({"ai": {"motionPrompt": ""}, "items": [{"type": "media", "id": "m1"}]})");
  auto migrated = load_editor_project(pkg);
  ASSERT_TRUE(migrated.ok()) << migrated.error();
  EXPECT_EQ((*migrated)["ai"]["motionPrompt"], "");
  EXPECT_EQ((*migrated)["transitions"], nullptr);
  ASSERT_EQ((*migrated)["animationLayers"].size(), 2u);
  EXPECT_EQ((*migrated)["animationLayers"][0]["fromMs"], 1000);  // 30 frames at the default 30 fps
  std::string first = (*migrated)["animationLayers"][0]["id"], second = (*migrated)["animationLayers"][1]["id"];
  EXPECT_NE(first, second);
  ASSERT_EQ((*migrated)["items"].size(), 3u);
  EXPECT_EQ((*migrated)["items"][0]["id"], "m1");
  EXPECT_EQ((*migrated)["items"][1]["id"], first);
  EXPECT_EQ((*migrated)["items"][2]["id"], second);
  EXPECT_EQ(read_json_or_default(pkg / "editor.project.json", nullptr), *migrated);

  // A file that holds no object migrates with an error; with nothing to
  // migrate it is answered unchanged.
  write_file(pkg / "editor.project.json", "[1]");
  EXPECT_EQ(load_editor_project(pkg).error(), "Editor project must be an object");
  fs::remove(pkg / "remotion.scene.json");
  EXPECT_EQ(*load_editor_project(pkg), J("[1]"));
  EXPECT_EQ(*read_utf8_file(pkg / "editor.project.json"), "[1]");
}

TEST(EditorProject, UnreadableProjectIsNeverReplaced) {
  TempEnv env;
  fs::path pkg = env.root() / "pkg";
  write_file(pkg / "editor.project.json", "{not json");
  auto loaded = load_editor_project(pkg);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "editor.project.json cannot be read: not valid JSON");
  EXPECT_EQ(*read_utf8_file(pkg / "editor.project.json"), "{not json");
  fs::remove(pkg / "editor.project.json");
  fs::create_directories(pkg / "editor.project.json");
  ASSERT_FALSE(load_editor_project(pkg).ok());
  EXPECT_TRUE(fs::is_directory(pkg / "editor.project.json"));
}

// A read (the package state's) keeps what it completes in memory: no file
// is made or rewritten, and it answers what a writer's load would store.
TEST(EditorProject, ReadNeverWrites) {
  TempEnv env;
  fs::path pkg = env.root() / "voice";
  write_file(pkg / "manifest.json", R"({"packageKind": "audio"})");
  auto read = read_editor_project(pkg, "voice");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(fs::exists(pkg / "editor.project.json"));
  EXPECT_EQ((*read)["project"]["title"], "voice");
  EXPECT_EQ((*read)["tracks"].size(), 1u);

  write_file(pkg / "editor.project.json", R"({"ai": "old", "items": []})");
  write_file(pkg / "remotion.scene.json", R"({"fps": 30, "scenes": [{"startFrame": 30}]})");
  auto completed = read_editor_project(pkg, "voice");
  ASSERT_TRUE(completed.ok()) << completed.error();
  EXPECT_EQ((*completed)["animationLayers"].size(), 1u);
  EXPECT_EQ(*read_utf8_file(pkg / "editor.project.json"), R"({"ai": "old", "items": []})");

  // The opened folder's own name reads the same folder, and a new project
  // takes the name handed in, not the descriptor's number.
  fs::remove(pkg / "editor.project.json");
  Result<HeldFolder> held = HeldFolder::open_real(pkg);
  ASSERT_TRUE(held.ok()) << held.error();
  auto opened = read_editor_project(opened_descriptor_name(held->fd()), "voice");
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ((*opened)["project"]["title"], "voice");
  EXPECT_EQ((*opened)["animationLayers"].size(), 1u);
  EXPECT_FALSE(fs::exists(pkg / "editor.project.json"));
}

// A link in place of the stored project, to a project of the person's
// elsewhere, is refused with the reason by a read and by a writer's load:
// never read, never replaced, the link left.
TEST(EditorProject, LinkInPlaceOfTheProjectIsRefused) {
  TempEnv env;
  fs::path pkg = env.root() / "voice";
  write_file(pkg / "manifest.json", R"({"packageKind": "audio"})");
  const fs::path theirs = env.root() / "theirs" / "project.json";
  write_file(theirs, R"({"ai": {}, "secret": "the person's"})");
  fs::create_symlink(theirs, pkg / "editor.project.json");

  auto read = read_editor_project(pkg, "voice");
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().find("是一个链接"), std::string::npos) << read.error();
  auto loaded = load_editor_project(pkg);
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error().find("是一个链接"), std::string::npos) << loaded.error();
  auto shown = read_stored_editor_project(pkg);
  ASSERT_FALSE(shown.ok());
  EXPECT_NE(shown.error().find("是一个链接"), std::string::npos) << shown.error();
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(pkg / "editor.project.json")));
  EXPECT_EQ(*read_utf8_file(theirs), R"({"ai": {}, "secret": "the person's"})");
}

}  // namespace
}  // namespace zarvo
