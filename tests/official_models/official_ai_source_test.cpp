// The official source record built from the model list: its place first in
// the sources, the model choice, the make-default form and the flat keys.
#include <gtest/gtest.h>

#include "ai_model_manager/official_ai_source.h"
#include "json/json_write.h"

namespace zarvo {
namespace {

const char* kOfficial = "zarvo_official_auto";

Json chat_model(const std::string& id) { return Json{{"id", id}, {"capabilities", Json::array({"chat"})}}; }
Json other_model(const std::string& id) { return Json{{"id", id}, {"capabilities", Json::array({"embedding"})}}; }

Json sources_of(const Json& settings) { return Json::parse(settings["ai_sources_json"].get<std::string>()); }
Json official_of(const Json& settings) { return sources_of(settings).at(0); }

// A settings object signed in with key "sk-live" at a loopback service.
Json signed_in_settings() {
  Json session = {{"accessToken", "at"}, {"apiKey", "sk-live"}};
  return Json{{"zarvo_official_base_url", "http://127.0.0.1:9"}, {"zarvo_auth_session_json", session.dump()}};
}

TEST(OfficialAiSource, ChatCapableReadsTheListBeforeTheSingleWord) {
  struct Case {
    Json item;
    bool chat;
  };
  const Case cases[] = {
      {{{"capabilities", Json::array({"vision", "chat"})}}, true},
      {{{"capabilities", Json::array()}, {"capability", "chat"}}, false},
      {{{"capabilities", "chat"}, {"capability", "chat"}}, true},
      {{{"capability", "chat"}}, true},
      {{{"capability", "Chat"}}, false},
      {{{"capability", " chat"}}, false},
      {Json::object(), false},
      {Json("chat"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_chat_capable_model(c.item), c.chat) << c.item.dump();
}

TEST(OfficialAiSource, RecordIsFirstAndReplacesEveryEarlierOfficialEntry) {
  Json settings = signed_in_settings();
  Json earlier = Json::array({{{"id", "mine"}, {"name", "Mine"}},
                              {{"id", kOfficial}, {"model", "old"}, {"extra", 1}},
                              {{"id", "theirs"}},
                              {{"id", kOfficial}, {"model", "older"}}});
  settings["ai_sources_json"] = earlier.dump();
  build_official_ai_source(settings, {chat_model("m1"), other_model("e1")}, false);

  Json sources = sources_of(settings);
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[1]["id"], "mine");
  EXPECT_EQ(sources[2]["id"], "theirs");
  Json official = sources[0];
  EXPECT_EQ(official, (Json{{"id", kOfficial},
                            {"name", "Zarvo Official"},
                            {"presetId", "zarvo-official"},
                            {"baseURL", "http://127.0.0.1:9/zarvo/v1"},
                            {"apiKey", "sk-live"},
                            {"protocol", "openai"},
                            {"model", "m1"},
                            {"models", Json::array({"m1", "e1"})},
                            {"modelsMeta", Json::array({chat_model("m1"), other_model("e1")})}}));
  EXPECT_EQ(settings["video_endpoint"], "http://127.0.0.1:9/zarvo/v1");
  EXPECT_EQ(settings["video_api_key"], "sk-live");
  EXPECT_FALSE(settings.contains("default_ai_source_id"));
  EXPECT_FALSE(settings.contains("api_key"));
}

TEST(OfficialAiSource, IdsAreTrimmedAndKeptOnceWhileTheCacheKeepsTheListAsGiven) {
  Json settings = signed_in_settings();
  const std::vector<Json> models = {chat_model("a"),  chat_model(" a "), Json{{"name", "no id"}},
                                    chat_model("  "), Json{{"id", 7}},   chat_model("b")};
  build_official_ai_source(settings, models, false);
  Json official = official_of(settings);
  EXPECT_EQ(official["models"], Json::array({"a", "b"}));
  EXPECT_EQ(official["modelsMeta"], Json::array({chat_model("a"), chat_model("b")}));
  EXPECT_EQ(Json::parse(settings["zarvo_official_models_json"].get<std::string>()), Json(models));
}

// The model chosen for the record, make-default off unless the case says so.
TEST(OfficialAiSource, ModelChoiceFollowsTheRuleOrder) {
  struct Case {
    const char* name;
    std::vector<Json> models;
    Json settings;
    bool make_default;
    const char* model;
  };
  Json previous_listed = Json::array({{{"id", kOfficial}, {"model", "e1"}}});
  Json previous_gone = Json::array({{{"id", kOfficial}, {"model", "gone"}}});
  const Case cases[] = {
      {"no chat model, nothing set", {other_model("e1")}, Json::object(), false, "gpt-4.1-mini"},
      {"no chat model, model_name unlisted", {other_model("e1")}, {{"model_name", "mine"}}, false, "mine"},
      {"previous still listed, not chat",
       {chat_model("m1"), other_model("e1")},
       {{"ai_sources_json", previous_listed.dump()}},
       false,
       "e1"},
      {"previous gone, model_name listed",
       {chat_model("m1"), other_model("e1")},
       {{"ai_sources_json", previous_gone.dump()}, {"model_name", "e1"}},
       false,
       "e1"},
      {"previous gone, model_name unlisted",
       {chat_model("m1"), chat_model("m2")},
       {{"ai_sources_json", previous_gone.dump()}, {"model_name", "x"}},
       false,
       "m1"},
      {"model_name among chat models", {chat_model("m1"), chat_model("m2")}, {{"model_name", " m2 "}}, false, "m2"},
      {"empty list", {}, Json::object(), false, "gpt-4.1-mini"},
      {"first chat model has no text id",
       {Json{{"id", 3}, {"capability", "chat"}}, chat_model("m2")},
       Json::object(),
       false,
       "m2"},
      {"make-default ignores the previous entry",
       {chat_model("m1"), other_model("e1")},
       {{"ai_sources_json", previous_listed.dump()}},
       true,
       "m1"},
      {"make-default after seeding onto the official source keeps it",
       {chat_model("m1"), other_model("e1")},
       {{"ai_sources_json", previous_listed.dump()},
        {"ai_model_defaults_initialized_at", "1"},
        {"default_ai_source_id", kOfficial}},
       true,
       "e1"},
  };
  for (const Case& c : cases) {
    Json settings = c.settings;
    build_official_ai_source(settings, c.models, c.make_default);
    EXPECT_EQ(official_of(settings)["model"], c.model) << c.name;
  }
}

TEST(OfficialAiSource, MakeDefaultFormWritesTheChatKeysOnlyWhenItApplies) {
  struct Case {
    const char* name;
    Json settings;
    bool make_default;
    bool writes;
  };
  const Case cases[] = {
      {"off", Json::object(), false, false},
      {"never seeded", Json::object(), true, true},
      {"seeded onto another source",
       {{"ai_model_defaults_initialized_at", "1"}, {"default_ai_source_id", "mine"}},
       true,
       true},
      {"seeded onto the official source",
       {{"ai_model_defaults_initialized_at", "1"}, {"default_ai_source_id", kOfficial}},
       true,
       false},
      // A blank stamp counts as not seeded, and stays blank.
      {"blank stamp", {{"ai_model_defaults_initialized_at", " "}, {"default_ai_source_id", kOfficial}}, true, true},
  };
  for (const Case& c : cases) {
    Json settings = c.settings;
    settings["model_name_wander"] = "e1";
    build_official_ai_source(settings, {chat_model("m1"), other_model("e1")}, c.make_default);
    EXPECT_EQ(settings.contains("api_endpoint"), c.writes) << c.name;
    if (!c.writes) continue;
    EXPECT_EQ(settings["default_ai_source_id"], kOfficial) << c.name;
    EXPECT_EQ(settings["model_name"], "m1") << c.name;
    EXPECT_EQ(settings["api_key"], "") << c.name;
    EXPECT_EQ(settings["model_name_wander"], "e1") << c.name;
    EXPECT_EQ(settings["model_name_torvane"], "") << c.name;
    EXPECT_TRUE(settings["ai_model_defaults_initialized_at"].is_string()) << c.name;
  }
  Json blank = {{"ai_model_defaults_initialized_at", " "}};
  build_official_ai_source(blank, {chat_model("m1")}, true);
  EXPECT_EQ(blank["ai_model_defaults_initialized_at"], " ");
}

TEST(OfficialAiSource, MakeDefaultEmptiesChatKeysNamingUnlistedModelsOnlyWhenTheListHasIds) {
  Json listed = {{"model_name_wander", "gone"}, {"model_name_team", "x"}, {"model_name_knowledge", " m1 "}};
  build_official_ai_source(listed, {chat_model("m1")}, true);
  EXPECT_EQ(listed["model_name_wander"], "");
  EXPECT_EQ(listed["model_name_knowledge"], "m1");
  EXPECT_EQ(listed["model_name_chatroom"], "");

  Json empty_list = {{"model_name_wander", "gone"}};
  build_official_ai_source(empty_list, {}, true);
  EXPECT_EQ(empty_list["model_name_wander"], "gone");
}

TEST(OfficialAiSource, WithoutASessionKeyTheKeysAreEmptyTexts) {
  Json settings = {{"zarvo_official_base_url", "http://127.0.0.1:9"}};
  build_official_ai_source(settings, {chat_model("m1")}, true);
  EXPECT_EQ(official_of(settings)["apiKey"], "");
  EXPECT_EQ(settings["video_api_key"], "");
  EXPECT_EQ(settings["api_key"], "");
}

TEST(OfficialAiSource, UnreadableSourcesAndNonObjectSettings) {
  Json settings = {{"ai_sources_json", "{not json"}};
  build_official_ai_source(settings, {chat_model("m1")}, false);
  EXPECT_EQ(sources_of(settings).size(), 1u);

  Json not_object = Json::array({1});
  build_official_ai_source(not_object, {chat_model("m1")}, true);
  EXPECT_EQ(not_object, Json::array({1}));
}

TEST(OfficialAiSource, RefreshFromCacheRebuildsOnlyFromANonEmptyList) {
  for (const char* cache : {"", "[]", "{\"items\":[]}", "not json"}) {
    Json settings = {{"zarvo_official_models_json", cache}, {"ai_sources_json", "[{\"id\":\"mine\"}]"}};
    const Json before = settings;
    EXPECT_FALSE(refresh_official_source_from_cache(settings)) << cache;
    EXPECT_EQ(settings, before) << cache;
  }
  Json settings = {{"zarvo_official_models_json", Json::array({chat_model("m1")}).dump()},
                   {"ai_sources_json", "[{\"id\":\"mine\"}]"},
                   {"ai_model_defaults_initialized_at", "1"}};
  EXPECT_TRUE(refresh_official_source_from_cache(settings));
  Json sources = sources_of(settings);
  EXPECT_EQ(sources[0]["models"], Json::array({"m1"}));
  EXPECT_EQ(sources[1]["id"], "mine");
  EXPECT_FALSE(settings.contains("default_ai_source_id"));
}

}  // namespace
}  // namespace zarvo
