// The pure derivations over package JSON: the timeline's clips, the summary
// of an editor project, render settings, scene documents, transitions, the
// first scene's source and the legacy video scene migration.
#include <gtest/gtest.h>

#include "manuscripts/legacy_scene_migration.h"
#include "manuscripts/scene_document.h"
#include "manuscripts/timeline_document.h"

namespace zarvo {
namespace {

Json J(const std::string& text) { return Json::parse(text); }

TEST(TimelineDocument, DefaultAndClips) {
  TimelineContents def = read_timeline_contents(default_timeline_document("T"));
  EXPECT_EQ(def.tracks.size(), 2u);
  EXPECT_TRUE(def.clips.empty());
  EXPECT_TRUE(def.source_refs.empty());
  EXPECT_TRUE(read_timeline_contents(J(R"({"tracks": 3})")).tracks.empty());
  EXPECT_EQ(read_timeline_contents(J(R"({"tracks": {"children": [{"name": "V1"}]}})")).tracks.size(), 1u);

  TimelineContents c = read_timeline_contents(J(R"({"metadata": {"sourceRefs": [1]}, "tracks": {"children": [
    {"name": "V1", "kind": "Video", "children": [
      {},
      {"metadata": {"durationMs": 200}},
      {"metadata": {"durationMs": 2500.5, "assetKind": "IMAGE", "clipId": "  c1  "}},
      {"metadata": {"assetKind": "", "assetId": "", "order": null}, "name": "nm"},
      {"OTIO_SCHEMA": "Gap.1", "media_references": {"DEFAULT_MEDIA": {"target_url": "/x.mp3", "metadata": {"assetId": "a-17", "mimeType": "audio/mpeg"}}}}
    ]},
    {"kind": "Audio", "children": [{"metadata": {"durationMs": 200, "clipId": 5}, "media_references": {"DEFAULT_MEDIA": {"metadata": {"mimeType": "image/png"}}}}]}
  ]}})"));
  ASSERT_EQ(c.clips.size(), 6u);
  EXPECT_EQ(c.source_refs.size(), 1u);
  EXPECT_EQ(c.clips[0],
            J(R"({"assetId":"","assetKind":null,"clipId":"V1:clip:0","durationMs":4000,"enabled":true,"endMs":4000,
      "endSeconds":4.0,"mediaPath":null,"mimeType":null,"name":"","order":0,"startMs":0,"startSeconds":0.0,"subtitleStyle":{},
      "textStyle":{},"track":"V1","trackKind":"Video","transitionStyle":{},"trimInMs":0,"trimOutMs":0})"));
  EXPECT_EQ(c.clips[1]["durationMs"], 200);
  EXPECT_EQ(c.clips[1]["startMs"], 4000);
  EXPECT_EQ(c.clips[1]["endMs"], 5000);
  EXPECT_EQ(c.clips[2]["durationMs"], 2500.5);
  EXPECT_EQ(c.clips[2]["endMs"], 5500);  // an image's default 500
  EXPECT_EQ(c.clips[2]["clipId"], "c1");
  EXPECT_EQ(c.clips[3]["assetKind"], "");
  EXPECT_EQ(c.clips[3]["clipId"], "V1:nm:3");
  EXPECT_EQ(c.clips[3]["order"], nullptr);
  EXPECT_EQ(c.clips[3]["endMs"], 9500);
  EXPECT_EQ(c.clips[4]["assetId"], "a-17");
  EXPECT_EQ(c.clips[4]["clipId"], "V1:a-17:4");
  EXPECT_EQ(c.clips[4]["mediaPath"], "/x.mp3");
  EXPECT_EQ(c.clips[4]["assetKind"], nullptr);
  EXPECT_EQ(c.clips[4]["durationMs"], 4000);
  EXPECT_EQ(c.clips[5]["clipId"], ":clip:0");
  EXPECT_EQ(c.clips[5]["startMs"], 0);
  EXPECT_EQ(c.clips[5]["endMs"], 500);
}

TEST(TimelineSummary, FromEditorProject) {
  Json empty = build_timeline_summary(J(R"({"items": [{"type": "media"}]})"));
  EXPECT_EQ(empty, J(R"({"clipCount":0,"clips":[],"sourceRefs":[],"trackCount":0,"trackNames":[],"trackUi":{}})"));
  Json s = build_timeline_summary(J(R"({
    "tracks": [{"id": "V2", "order": 0}, {"id": "A1", "order": 1, "kind": "audio", "ui": null}, {"id": "V1", "order": 0, "kind": "x"},
               {"id": "M1", "kind": "motion"}, {"id": "V1", "order": 0, "kind": "video", "ui": {"hidden": true}}, {"id": 5}],
    "assets": [{"id": "as1", "title": "Clip", "kind": "image", "src": "/a.png", "mimeType": "image/png"}],
    "items": [
      {"id": "i1", "fromMs": 500, "assetId": "as1"},
      {"id": "i2", "fromMs": 0, "durationMs": -200, "trimInMs": "t"},
      {"id": "i3", "fromMs": 1500.0, "durationMs": 2000.5, "trackId": "V2", "type": "subtitle", "text": "hi"},
      {"id": "i4", "trackId": "A1", "assetId": "none"},
      {"id": "i5", "trackId": "V2", "type": "video", "text": "tv", "assetId": "as1", "enabled": "no"},
      {"id": "m", "type": "motion", "trackId": "V1"},
      {"trackId": "M1"}, {"trackId": "Z9"}]})"));
  EXPECT_EQ(s["trackNames"], J(R"(["V1", "V2", "A1"])"));
  EXPECT_EQ(s["trackCount"], 3);
  EXPECT_EQ(s["trackUi"]["A1"], nullptr);
  EXPECT_EQ(s["trackUi"]["V1"], J(R"({"hidden": true})"));
  EXPECT_EQ(s["trackUi"]["V2"]["volume"], 1.0);
  EXPECT_TRUE(s["trackUi"].contains("M1"));
  ASSERT_EQ(s["clipCount"], 5);
  Json clips = s["clips"];
  EXPECT_EQ(clips[0]["clipId"], "i2");
  EXPECT_EQ(clips[0]["order"], 0);
  EXPECT_EQ(clips[0]["endMs"], -200);
  EXPECT_EQ(clips[0]["trimInMs"], "t");
  EXPECT_EQ(clips[0]["name"], "素材");
  EXPECT_EQ(clips[0]["assetKind"], "video");
  EXPECT_EQ(clips[1]["clipId"], "i1");
  EXPECT_EQ(clips[1]["name"], "Clip");
  EXPECT_EQ(clips[1]["assetKind"], "image");
  EXPECT_EQ(clips[1]["mediaPath"], "/a.png");
  EXPECT_EQ(clips[1]["startSeconds"], 0.5);
  EXPECT_EQ(clips[2]["clipId"], "i3");
  EXPECT_EQ(clips[2]["startMs"], 0);
  EXPECT_EQ(clips[2]["durationMs"], 3000);
  EXPECT_EQ(clips[2]["assetKind"], "subtitle");
  EXPECT_EQ(clips[2]["name"], "hi");
  EXPECT_EQ(clips[3]["name"], "tv");
  EXPECT_EQ(clips[3]["assetKind"], "image");
  EXPECT_EQ(clips[3]["enabled"], true);
  EXPECT_EQ(clips[4]["name"], "素材");
  EXPECT_EQ(clips[4]["assetKind"], "audio");
  EXPECT_EQ(clips[4]["mediaPath"], nullptr);
  auto kinds = track_kind_index(J(R"([{"id": "a", "kind": ""}, {"id": "b"}, {"id": "a", "kind": "audio"}])"));
  EXPECT_EQ(kinds["a"], "audio");
  EXPECT_EQ(kinds["b"], "video");
}

TEST(RenderSettings, DefaultsSlugsAndMerge) {
  EXPECT_EQ(
      default_render_settings("Launch day", "full"),
      J(R"({"codec":"h264","defaultOutName":"Launch-day","imageFormat":"jpeg","pixelFormat":null,"proResProfile":null})"));
  EXPECT_EQ(
      default_render_settings("Launch day", "motion-layer"),
      J(R"({"codec":"prores","defaultOutName":"Launch-day","imageFormat":"png","pixelFormat":"yuva444p10le","proResProfile":"4444"})"));
  EXPECT_EQ(default_render_settings("x", "Motion-Layer")["codec"], "h264");
  struct Slug {
    const char* title;
    const char* want;
  } slugs[] = {{"My Video: Part 2", "My-Video-Part-2"},
               {"春节 vlog!!", "春节-vlog"},
               {"--a--", "a"},
               {"a - b", "a---b"},
               {"Café", "Caf"},
               {"!!!", "zarvo-motion"},
               {"   ", "zarvo-motion"},
               {"a😀😀b", "a-b"}};
  for (const Slug& s : slugs) EXPECT_EQ(render_output_slug(s.title), s.want) << s.title;
  Json stored =
      J(R"({"outputPath": "/o.mov", "pixelFormat": null, "defaultOutName": "old", "renderMode": "full", "extra": 1})");
  Json merged = merge_render_settings(&stored, "T t", "motion-layer");
  EXPECT_EQ(merged["outputPath"], "/o.mov");
  EXPECT_EQ(merged["pixelFormat"], nullptr);
  EXPECT_EQ(merged["defaultOutName"], "T-t");
  EXPECT_EQ(merged["renderMode"], "motion-layer");
  EXPECT_EQ(merged["codec"], "prores");
  EXPECT_FALSE(merged.contains("extra"));
  for (const char* odd : {"[1]", "\"x\"", "null"}) {
    Json value = J(odd);
    EXPECT_EQ(merge_render_settings(&value, "a", "full"), default_render_settings("a", "full")) << odd;
  }
}

TEST(InitialScene, FramesFromClips) {
  struct Case {
    std::string clips;
    int64_t frames, ms;
  } cases[] = {
      {"[]", 90, 3000},
      {R"([{"durationMs": 4000}])", 120, 4000},
      {R"([{"durationMs": 500}])", 90, 3000},
      {R"([{"durationMs": 4000}, {"durationMs": 1250}, {}])", 248, 8267},
      {R"([{"durationMs": 4000, "enabled": false}])", 90, 3000},
      {R"([{"durationMs": 4000, "enabled": "false"}, {"enabled": null}])", 210, 7000},
      {R"([{"durationMs": 0}, {"durationMs": -5}, {"durationMs": 2500.5}, {"durationMs": "2500"}])", 360, 12000},
      {R"([{"durationMs": 790}, {"durationMs": 750}, {"durationMs": 1017}, {"durationMs": 1}])", 103, 3433},
  };
  for (const Case& c : cases) {
    Json doc = build_initial_scene_document("T", J(c.clips));
    EXPECT_EQ(doc["durationInFrames"], c.frames) << c.clips;
    EXPECT_EQ(doc["scenes"][0]["durationInFrames"], c.frames) << c.clips;
    EXPECT_EQ(doc["baseMedia"]["durationMs"], c.ms) << c.clips;
  }
  Json doc = build_initial_scene_document("My title", Json::array());
  EXPECT_EQ(doc["title"], "My title");
  EXPECT_EQ(doc["render"]["defaultOutName"], "My-title");
  EXPECT_EQ(doc["render"]["codec"], "h264");
  EXPECT_EQ(doc["version"], 2);
}

TEST(SceneDocument, FromEditorProject) {
  Json empty = build_editor_scene_document(Json::object());
  EXPECT_EQ(empty,
            J(R"({"backgroundColor":"#05070b","durationInFrames":90,"entryCompositionId":"ZarvoVideoMotion","fps":30,
      "height":1920,"render":{"codec":"prores","defaultOutName":"Zarvo-Motion","imageFormat":"png","pixelFormat":"yuva444p10le",
      "proResProfile":"4444"},"renderMode":"motion-layer","sceneItemTransforms":{},"scenes":[],"title":"Zarvo Motion","transitions":[],
      "version":1,"width":1080})"));
  EXPECT_EQ(build_editor_scene_document(J(R"({"project": {"width": 1280.5, "title": ""}})"))["width"], 1080);
  EXPECT_EQ(build_editor_scene_document(J(R"({"project": {"width": -5}})"))["width"], -5);
  EXPECT_EQ(build_editor_scene_document(J(R"({"project": {"title": ""}})"))["title"], "");
  EXPECT_EQ(build_editor_scene_document(
                J(R"({"animationLayers": [{"renderMode": "Full"}, {"renderMode": "motion-layer"}]})"))["renderMode"],
            "motion-layer");
  EXPECT_EQ(build_editor_scene_document(
                J(R"({"animationLayers": [{"renderMode": "full"}, {"renderMode": "motion-layer"}]})"))["renderMode"],
            "full");

  Json doc = build_editor_scene_document(J(R"({
    "tracks": [{"id": "A1", "kind": "audio"}, {"id": "V1", "kind": "video"}],
    "assets": [{"id": "v", "src": "/v.mp4"}, {"id": "img", "src": "/i.png", "kind": "image"}, {"id": "au", "src": "/a.mp3", "kind": "audio"},
               {"id": "blank", "src": "  "}],
    "stage": {"itemTransforms": {"x": 1}},
    "transitions": [{"leftClipId": "c1", "rightClipId": "c2"}, {"leftClipId": " c1", "rightClipId": "c2"}, {"leftClipId": "c1", "rightClipId": "c3"},
                    {"leftClipId": "c1", "rightClipId": "c2", "durationInFrames": null, "properties": "p", "id": "t1"}],
    "items": [
      {"type": "motion", "id": "free", "fromMs": 1500, "durationMs": 100},
      {"type": "media", "id": "c1", "assetId": "v", "fromMs": 0, "durationMs": 400},
      {"type": "media", "id": "c2", "assetId": "img", "fromMs": 1500, "durationMs": 100, "trackId": "X"},
      {"type": "motion", "id": "bound", "bindItemId": "c2", "durationMs": 6000, "templateId": "pop", "props": {"overlayTitle": "T"}},
      {"type": "media", "id": "c3", "assetId": "au"},
      {"type": "media", "id": "c4", "assetId": "v", "trackId": "A1"},
      {"type": "media", "id": "c5", "assetId": "blank"},
      {"type": "media", "id": "c6", "assetId": "v", "enabled": false},
      {"type": "motion", "id": "orphan", "bindItemId": "zz"},
      {"type": "motion", "id": "first", "fromMs": 0}]})"));
  ASSERT_EQ(doc["scenes"].size(), 4u);
  EXPECT_EQ(doc["scenes"][0]["id"], "first");  // motion scenes stand ahead at equal start
  EXPECT_EQ(doc["scenes"][1]["id"], "scene-c1");
  EXPECT_EQ(doc["scenes"][1]["durationInFrames"], 15);
  EXPECT_EQ(doc["scenes"][2]["id"], "free");
  EXPECT_EQ(doc["scenes"][2]["startFrame"], 45);
  EXPECT_EQ(doc["scenes"][2]["durationInFrames"], 12);
  EXPECT_EQ(doc["scenes"][3]["id"], "bound");
  EXPECT_EQ(doc["scenes"][3]["durationInFrames"], 180);
  EXPECT_EQ(doc["scenes"][3]["assetKind"], "image");
  EXPECT_EQ(doc["scenes"][3]["motionPreset"], "pop");
  EXPECT_EQ(doc["scenes"][3]["overlayTitle"], "T");
  EXPECT_EQ(doc["durationInFrames"], 225);
  EXPECT_EQ(doc["sceneItemTransforms"], J(R"({"x": 1})"));
  ASSERT_EQ(doc["transitions"].size(), 2u);
  Json t = doc["transitions"][0];
  EXPECT_TRUE(t["id"].get<std::string>().starts_with("transition-"));
  EXPECT_EQ(t["type"], "crossfade");
  EXPECT_EQ(t["presentation"], "fade");
  EXPECT_EQ(t["timing"], "linear");
  EXPECT_EQ(t["durationInFrames"], 30);
  EXPECT_EQ(t["properties"], Json::object());
  EXPECT_EQ(t.size(), 13u);
  EXPECT_EQ(doc["transitions"][1]["durationInFrames"], nullptr);
  EXPECT_EQ(doc["transitions"][1]["properties"], "p");
  EXPECT_EQ(normalize_scene_transitions(J(R"([{"leftClipId": "a", "rightClipId": "a"}])"), {}), Json::array());
}

TEST(SceneDocument, SourceFromBaseMedia) {
  struct Case {
    const char* doc;
    const char* want;
  } cases[] = {
      {R"({"baseMedia": {"outputPath": " /b.mp4 "}, "scenes": [{"src": "", "assetKind": "image"}]})",
       R"({"baseMedia": {"outputPath": " /b.mp4 "}, "scenes": [{"src": "/b.mp4", "assetKind": "video"}]})"},
      {R"({"baseMedia": {"outputPath": "/b"}, "scenes": [{"src": null}]})",
       R"({"baseMedia": {"outputPath": "/b"}, "scenes": [{"src": "/b", "assetKind": "video"}]})"},
      {R"({"baseMedia": {"outputPath": "/b"}, "scenes": [{"src": "   "}]})",
       R"({"baseMedia": {"outputPath": "/b"}, "scenes": [{"src": "/b", "assetKind": "video"}]})"},
      {R"({"baseMedia": {"outputPath": "/b"}, "scenes": [{"src": "x"}, {}]})", nullptr},
      {R"({"baseMedia": {"outputPath": " "}, "scenes": [{}]})", nullptr},
      {R"({"baseMedia": {"outputPath": 4}, "scenes": [{}]})", nullptr},
      {R"({"baseMedia": {"outputPath": "/b"}, "scenes": []})", nullptr},
      {R"({"baseMedia": {"outputPath": "/b"}, "scenes": [3]})", nullptr},
  };
  for (const Case& c : cases) {
    Json doc = J(c.doc);
    fill_scene_source_from_base_media(doc);
    EXPECT_EQ(doc, J(c.want ? c.want : c.doc)) << c.doc;
  }
}

TEST(LegacyMigration, CurrentDocumentsPassThrough) {
  Json manifest = J(R"({"updatedAt": 5})");
  Json initial = build_initial_scene_document("T", Json::array());
  Json from_initial = migrate_legacy_video_scene("T", manifest, Json::object(), initial, nullptr, Json::object());
  EXPECT_EQ(from_initial["ffmpegRecipe"]["summary"], nullptr);
  EXPECT_EQ(from_initial["baseMedia"], initial["baseMedia"]);
  Json once = migrate_legacy_video_scene("T", manifest, Json::object(), J(R"({"scenes": [{"src": ""}]})"), nullptr,
                                         Json::object());
  Json twice = migrate_legacy_video_scene("T", manifest, Json::object(), once, nullptr, Json::object());
  EXPECT_EQ(once, twice);
}

TEST(LegacyMigration, DerivedRecords) {
  Json none = migrate_legacy_video_scene("T", Json::object(), Json::object(), Json::object(), nullptr, Json::object());
  EXPECT_EQ(none["baseMedia"]["sourceAssetIds"], Json::array());
  EXPECT_EQ(none["baseMedia"]["outputPath"], nullptr);
  EXPECT_EQ(none["baseMedia"]["status"], "missing");
  EXPECT_EQ(none["baseMedia"]["width"], nullptr);
  EXPECT_TRUE(none["baseMedia"]["updatedAt"].is_number_integer());
  EXPECT_EQ(none["width"], 1080);
  EXPECT_EQ(none["version"], 2);
  EXPECT_EQ(none["ffmpegRecipe"]["summary"], "Migrated from legacy package without explicit clip operations.");
  EXPECT_EQ(none["ffmpegRecipe"]["source"], "timeline");
  EXPECT_EQ(none["ffmpegRecipe"]["operations"], Json::array());

  Json project = J(R"({"items": [{"type": "Media", "assetId": "no"}, {"type": "media", "assetId": " e1 "}]})");
  Json with_project =
      migrate_legacy_video_scene("T", Json::object(), Json::object(), Json::object(), &project, Json::object());
  EXPECT_EQ(with_project["baseMedia"]["sourceAssetIds"], J(R"(["e1"])"));
  EXPECT_EQ(with_project["ffmpegRecipe"]["summary"],
            "Migrated from legacy editor project without explicit clip operations.");
  EXPECT_EQ(with_project["ffmpegRecipe"]["source"], "editor_or_timeline");

  Json summary = J(
      R"({"clips": [{"assetId": " a ", "durationMs": 4000, "trimInMs": null}, {"assetId": "a", "durationMs": -1000, "enabled": false},
                                  {"assetId": "b", "durationMs": 2.5, "enabled": "false"}, {"assetId": "  "}, {"assetId": 5}]})");
  Json assets = J(R"({"items": [{"assetId": 3, "id": "a", "src": "/no"}, {"id": "a", "mediaPath": " /a.mp4 "}]})");
  Json doc = migrate_legacy_video_scene("T", J(R"({"updatedAt": "123"})"), assets, J(R"({"renderMode": ""})"), nullptr,
                                        summary);
  EXPECT_EQ(doc["baseMedia"]["sourceAssetIds"], J(R"(["a", "b"])"));
  EXPECT_EQ(doc["baseMedia"]["outputPath"], "/a.mp4");
  EXPECT_EQ(doc["baseMedia"]["status"], "ready");
  EXPECT_EQ(doc["baseMedia"]["durationMs"], 3000);
  EXPECT_EQ(doc["baseMedia"]["updatedAt"], "123");
  EXPECT_EQ(doc["ffmpegRecipe"]["operations"], J(R"([
      {"assetId": "a", "durationMs": 4000, "trimInMs": null, "trimOutMs": 0, "type": "trim"},
      {"assetId": "b", "durationMs": 2.5, "trimInMs": 0, "trimOutMs": 0, "type": "trim"},
      {"assetIds": ["a", "a", "b"], "type": "concat"}])"));
  EXPECT_EQ(doc["ffmpegRecipe"]["summary"], "Migrated from legacy timeline clip order.");
  EXPECT_EQ(doc["renderMode"], "");
  EXPECT_EQ(doc["render"], default_render_settings("T", ""));
  EXPECT_EQ(doc["scenes"][0]["src"], "/a.mp4");

  struct Pick {
    const char* assets;
    Json want;
  } picks[] = {
      {R"({"items": [{"kind": "audio", "src": "/1"}, {"kind": "Video", "src": "/2"}, {"kind": "image", "src": "/3"}, {"kind": "video", "src": "/4"}]})",
       "/3"},
      {R"({"items": [{"src": "/plain"}]})", "/plain"},
      {R"({"items": [{"kind": "audio", "src": "/1"}]})", nullptr},
  };
  for (const Pick& p : picks) {
    Json picked = migrate_legacy_video_scene("T", Json::object(), J(p.assets), Json::object(), nullptr, Json::object());
    EXPECT_EQ(picked["baseMedia"]["outputPath"], p.want) << p.assets;
  }
  Json frames = migrate_legacy_video_scene("T", Json::object(), Json::object(),
                                           J(R"({"durationInFrames": 45, "fps": 29.97})"), nullptr, summary);
  EXPECT_EQ(frames["baseMedia"]["durationMs"], 1500);
  Json kept = migrate_legacy_video_scene("T", Json::object(), Json::object(),
                                         J(R"({"ffmpegRecipe": null, "baseMedia": [1]})"), nullptr, Json::object());
  EXPECT_EQ(kept["ffmpegRecipe"], nullptr);
  EXPECT_EQ(kept["baseMedia"], J("[1]"));
  Json widened = migrate_legacy_video_scene("T", Json::object(), Json::object(), J(R"({"baseMedia": {"status": "x"}})"),
                                            nullptr, Json::object());
  EXPECT_EQ(widened["baseMedia"]["width"], 1080);
  Json fallback_src = migrate_legacy_video_scene("T", Json::object(), Json::object(),
                                                 J(R"({"scenes": [{"src": " /s.mp4 "}]})"), nullptr, Json::object());
  EXPECT_EQ(fallback_src["baseMedia"]["outputPath"], "/s.mp4");
}

}  // namespace
}  // namespace zarvo
