// The official default models as routes: reading the items, the first-run
// seed, the repair's decision table and the test for missing route models.
#include <gtest/gtest.h>

#include "ai_model_manager/official_default_models.h"
#include "json/json_write.h"

namespace zarvo {
namespace {

const char* kOfficial = "zarvo_official_auto";
const char* kRouteNames[] = {"chat",          "wander",    "team",      "knowledge", "torvane",
                             "transcription", "embedding", "image",     "video",     "visualIndex",
                             "videoAnalysis", "voiceTts",  "voiceClone"};

Json official_route(const std::string& model) {
  return Json{{"mode", "official"}, {"sourceId", kOfficial}, {"model", model}};
}
Json routes_of(const Json& settings) { return Json::parse(settings["ai_model_routes_json"].get<std::string>()); }
Json reasoning(const std::string& model) { return Json{{"slot", "reasoning"}, {"model", model}}; }

TEST(DefaultModelItems, SlotAndEntryAreReadFromEitherForm) {
  struct Case {
    Json item;
    std::optional<std::string> slot;
    std::optional<Json> entry;
  };
  auto entry = [](const std::string& id, const std::string& capability) {
    return Json{{"id", id}, {"capability", capability}, {"capabilities", Json::array({capability})}};
  };
  const Case cases[] = {
      {{{"slot", "embedding"}, {"effective_model", {{"model_key", " e1 "}}}}, "embedding", entry("e1", "chat")},
      {{{"slotKey", "video-text-to-video"}, {"primaryModel", {{"model", "v1"}, {"capability", " video "}}}},
       "video_text_to_video",
       entry("v1", "video")},
      {{{"slot_key", "tts"}, {"key", "ignored"}, {"model_name", "t1"}, {"capability", 5}}, "tts", entry("t1", "chat")},
      // A model object decides alone: the item's own members are not tried.
      {{{"slot", "tts"}, {"effectiveModel", {{"name", "x"}}}, {"model", "t1"}}, "tts", std::nullopt},
      // A model object that is no object is passed over.
      {{{"slot", "tts"}, {"effective_model", "x"}, {"id", " t2 "}}, "tts", entry("t2", "chat")},
      {{{"key", "Reasoning"}, {"modelKey", "r1"}, {"capability", ""}}, "Reasoning", entry("r1", "")},
      {{{"slot", " "}, {"model", "m"}}, std::nullopt, entry("m", "chat")},
      {{{"slot", "tts"}, {"model", "  "}}, "tts", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(official_default_model_slot(c.item), c.slot) << c.item.dump();
    EXPECT_EQ(normalize_official_default_model(c.item), c.entry) << c.item.dump();
  }
}

TEST(DefaultModelItems, SlotWordsServeTheirRoutes) {
  EXPECT_EQ(official_slot_routes("reasoning").size(), 5u);
  EXPECT_EQ(official_slot_routes("visual_analysis").front(), "videoAnalysis");
  for (const char* video : {"video_text_to_video", "video_image_to_video", "video_reference_to_video"})
    EXPECT_EQ(official_slot_routes(video).front(), "video");
  EXPECT_TRUE(official_slot_routes("voice_clone").empty());
  EXPECT_TRUE(official_slot_routes("Reasoning").empty());
  EXPECT_EQ(legacy_model_key_for_route("team"), "model_name_chatroom");
  EXPECT_EQ(legacy_model_key_for_route("voiceClone"), "voice_clone_model");
  EXPECT_EQ(legacy_model_key_for_route("other"), std::nullopt);
}

TEST(DefaultRoutes, MissingUntilEveryRouteHasAModelCountingLegacyKeys) {
  Json routes = Json::object();
  for (const char* name : kRouteNames) routes[name] = {{"model", "m"}};
  Json settings = {{"ai_model_routes_json", routes.dump()}};
  EXPECT_FALSE(official_route_defaults_missing(settings));

  routes["voiceClone"] = {{"model", " "}, {"modelName", "m"}};
  settings["ai_model_routes_json"] = routes.dump();
  EXPECT_TRUE(official_route_defaults_missing(settings));
  settings["voice_clone_model"] = "c1";
  EXPECT_FALSE(official_route_defaults_missing(settings));

  routes["image"] = {{"model", 3}, {"modelName", "m"}};
  settings["ai_model_routes_json"] = routes.dump();
  EXPECT_TRUE(official_route_defaults_missing(settings));
  routes["image"] = {{"modelName", "m"}};
  settings["ai_model_routes_json"] = routes.dump();
  EXPECT_FALSE(official_route_defaults_missing(settings));

  Json unreadable = {{"ai_model_routes_json", "not json"}};
  EXPECT_TRUE(official_route_defaults_missing(unreadable));
}

TEST(DefaultRoutes, SeedSetsEveryRouteTheDefaultsCover) {
  Json settings = {{"zarvo_official_base_url", "http://127.0.0.1:9"},
                   {"ai_model_routes_json", Json{{"image", {{"model", "old"}}}}.dump()},
                   {"ai_sources_json", Json::array({{{"id", "mine"}}}).dump()}};
  const std::vector<Json> defaults = {reasoning("m0"), reasoning("m1"),
                                      Json{{"slot", "embedding"}, {"effective_model", {{"model_key", " e1 "}}}},
                                      Json{{"slot", "unknown"}, {"model", "u1"}}};
  ASSERT_TRUE(seed_official_ai_defaults(settings, defaults, {Json{{"id", "m1"}, {"capability", "chat"}}}));

  Json routes = routes_of(settings);
  for (const char* name : {"chat", "wander", "team", "knowledge", "torvane"})
    EXPECT_EQ(routes[name], official_route("m1")) << name;
  EXPECT_EQ(routes["embedding"], official_route("e1"));
  EXPECT_FALSE(routes.contains("image"));
  for (const char* key :
       {"model_name", "model_name_wander", "model_name_chatroom", "model_name_knowledge", "model_name_torvane"})
    EXPECT_EQ(settings[key], "m1") << key;
  EXPECT_EQ(settings["embedding_model"], "e1");
  EXPECT_EQ(settings["default_ai_source_id"], kOfficial);
  EXPECT_TRUE(settings["ai_model_defaults_initialized_at"].is_string());

  // The default entries join the official source's model list.
  Json official = Json::parse(settings["ai_sources_json"].get<std::string>()).at(0);
  EXPECT_EQ(official["id"], kOfficial);
  EXPECT_EQ(official["models"], Json::array({"m1", "m0", "e1", "u1"}));
}

TEST(DefaultRoutes, SeedWritesNothingWhenItDoesNotApply) {
  Json seeded = {{"ai_model_defaults_initialized_at", "1"}, {"default_ai_source_id", kOfficial}};
  Json unserved = Json::object();
  for (Json* settings : {&seeded, &unserved}) {
    const Json before = *settings;
    std::vector<Json> defaults = {Json{{"slot", "unknown"}, {"model", "u1"}}};
    if (settings == &seeded) defaults.push_back(reasoning("m1"));
    EXPECT_FALSE(seed_official_ai_defaults(*settings, defaults, {}));
    EXPECT_EQ(*settings, before);
  }
}

TEST(DefaultRoutes, SettingsThatAreNoObjectGetNoKeysButTheResultStands) {
  Json settings = Json::array({1});
  EXPECT_TRUE(seed_official_ai_defaults(settings, {reasoning("m1")}, {}));
  EXPECT_TRUE(merge_official_default_models(settings, {reasoning("m1")}, {}));
  EXPECT_EQ(settings, Json::array({1}));
}

// One route under repair with default model "d1" for slot "reasoning"
// ("chat" and the other four); the model list holds "listed".
TEST(DefaultRoutes, RepairDecidesRouteByRoute) {
  struct Case {
    const char* name;
    Json chat_route;  // null: no entry
    Json extra;       // more settings
    bool replaced;
  };
  const Json s1 = Json::array({{{"id", "s1"}}});
  const Case cases[] = {
      {"custom source that exists, default is that source",
       {{"mode", "custom"}, {"sourceId", "s1"}, {"model", "m9"}},
       {{"ai_sources_json", s1.dump()}, {"default_ai_source_id", "s1"}},
       false},
      {"custom source that is gone",
       {{"mode", "custom"}, {"sourceId", "s1"}, {"model", "m9"}},
       {{"default_ai_source_id", kOfficial}},
       true},
      {"listed model, any mode",
       {{"mode", "custom"}, {"sourceId", "s9"}, {"model", "listed"}},
       {{"default_ai_source_id", "s9"}, {"ai_sources_json", Json::array({{{"id", "s9"}}}).dump()}},
       false},
      {"unlisted, mode official",
       {{"mode", "official"}, {"model", "m9"}},
       {{"default_ai_source_id", "s1"}, {"ai_sources_json", s1.dump()}},
       true},
      {"unlisted, official source",
       {{"mode", "custom"}, {"source_id", kOfficial}, {"model", "m9"}},
       {{"default_ai_source_id", "s1"}, {"ai_sources_json", s1.dump()}},
       true},
      {"no entry, unlisted legacy model, official default",
       nullptr,
       {{"model_name", "m9"}, {"default_ai_source_id", kOfficial}},
       true},
      {"no source, default elsewhere and present",
       {{"model", "m9"}},
       {{"default_ai_source_id", "s1"}, {"ai_sources_json", s1.dump()}},
       false},
      {"no source, default dangling",
       {{"model", "m9"}},
       {{"default_ai_source_id", "s2"}, {"ai_sources_json", s1.dump()}},
       true},
      {"existing source, default dangling",
       {{"sourceId", "s1"}, {"model", "m9"}},
       {{"default_ai_source_id", "s2"}, {"ai_sources_json", s1.dump()}},
       true},
      {"no model at all", {{"mode", "custom"}}, {{"default_ai_source_id", "s1"}, {"ai_sources_json", s1.dump()}}, true},
      {"model of another type",
       {{"model", 5}, {"modelName", "listed"}},
       {{"default_ai_source_id", "s1"}, {"ai_sources_json", s1.dump()}},
       true},
  };
  for (const Case& c : cases) {
    Json routes = Json::object();
    if (!c.chat_route.is_null()) routes["chat"] = c.chat_route;
    // The other reasoning routes keep a listed model, so only "chat" is decided.
    for (const char* name : {"wander", "team", "knowledge", "torvane"}) routes[name] = {{"model", "listed"}};
    Json settings = c.extra;
    settings["ai_model_routes_json"] = routes.dump();
    EXPECT_EQ(merge_official_default_models(settings, {reasoning("d1")}, {Json{{"id", "listed"}}}), c.replaced)
        << c.name;
    if (c.replaced) {
      EXPECT_EQ(routes_of(settings)["chat"]["model"], "d1") << c.name;
      EXPECT_EQ(settings["model_name"], "d1") << c.name;
    }
  }
}

TEST(DefaultRoutes, RepairWithNothingToDoLeavesTheSettingsAlone) {
  Json routes = Json::object();
  for (const char* name : kRouteNames) routes[name] = {{"model", "listed"}};
  Json settings = {{"ai_model_routes_json", routes.dump()},
                   {"ai_sources_json", Json::array({{{"id", "s1"}}}).dump()},
                   {"default_ai_source_id", "s1"}};
  const Json before = settings;
  EXPECT_FALSE(merge_official_default_models(settings, {reasoning("d1")}, {Json{{"id", "listed"}}}));
  EXPECT_EQ(settings, before);
}

TEST(DefaultRoutes, RepairKeepsAnEarlierDefaultAndFixesADanglingDefaultSource) {
  Json settings = {{"default_ai_source_id", "gone"}};
  ASSERT_TRUE(merge_official_default_models(settings, {reasoning("d1"), reasoning("d2")}, {}));
  EXPECT_EQ(routes_of(settings)["chat"], official_route("d1"));
  EXPECT_EQ(settings["default_ai_source_id"], kOfficial);
  EXPECT_TRUE(settings["ai_model_defaults_initialized_at"].is_string());
  Json official = Json::parse(settings["ai_sources_json"].get<std::string>()).at(0);
  EXPECT_EQ(official["models"], Json::array({"d1"}));

  // A dangling default alone is a change.
  Json routes = Json::object();
  for (const char* name : kRouteNames) routes[name] = {{"model", "listed"}};
  Json dangling = {{"ai_model_routes_json", routes.dump()}, {"default_ai_source_id", "gone"}};
  EXPECT_TRUE(merge_official_default_models(dangling, {}, {Json{{"id", "listed"}}}));
  EXPECT_EQ(dangling["default_ai_source_id"], kOfficial);
}

}  // namespace
}  // namespace zarvo
