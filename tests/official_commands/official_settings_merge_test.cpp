// The merge of a flow's settings copy into the stored settings: the 24 keys,
// the model choice kept under a custom default source, the source-list
// merge, and only what the flow itself changed since it read its copy.
#include <gtest/gtest.h>

#include "commands/official/official_settings_update.h"

namespace zarvo {
namespace {

Json official_record(const std::string& model, Json models, const std::string& key = "") {
  return {{"id", "zarvo_official_auto"}, {"model", model}, {"models", std::move(models)}, {"apiKey", key}};
}

std::string sources(std::initializer_list<Json> records) { return Json(std::vector<Json>(records)).dump(); }

Json parsed(const Json& settings, const char* key) { return Json::parse(settings[key].get<std::string>()); }

const char* kModelChoiceKeys[] = {"default_ai_source_id", "api_endpoint",       "api_key",
                                  "model_name",           "model_name_wander",  "model_name_chatroom",
                                  "model_name_knowledge", "model_name_torvane", "ai_model_routes_json"};

Json copy_with_everything() {
  Json copy = {{"zarvo_auth_points_json", "{\"points\":3}"},
               {"zarvo_official_models_json", "[{\"id\":\"m\"}]"},
               {"video_api_key", "vk-new"},
               {"video_model", "v-new"},
               {"theme", "dark"},
               {"ai_sources_json", sources({official_record("m", {"m"})})}};
  for (const char* key : kModelChoiceKeys) copy[key] = std::string("copy-") + key;
  copy["default_ai_source_id"] = "zarvo_official_auto";
  return copy;
}

TEST(SyncOfficialModelNames, CustomDefaultSourceKeepsTheModelChoice) {
  Json stored = {{"default_ai_source_id", "deepseek"},
                 {"model_name", "deepseek-chat"},
                 {"api_key", "sk-user"},
                 {"theme", "light"},
                 {"ai_sources_json", sources({{{"id", "deepseek"}}})}};
  sync_official_model_names(stored, copy_with_everything());
  EXPECT_EQ(stored["default_ai_source_id"], "deepseek");
  EXPECT_EQ(stored["model_name"], "deepseek-chat");
  EXPECT_EQ(stored["api_key"], "sk-user");
  for (const char* key : kModelChoiceKeys)
    if (std::string_view(key) != "model_name" && std::string_view(key) != "api_key" &&
        std::string_view(key) != "default_ai_source_id") {
      EXPECT_FALSE(stored.contains(key)) << key;
    }
  EXPECT_EQ(stored["zarvo_auth_points_json"], "{\"points\":3}");
  EXPECT_EQ(stored["video_api_key"], "vk-new");
  EXPECT_EQ(stored["theme"], "light") << "keys outside the list never come from the copy";
  Json list = parsed(stored, "ai_sources_json");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], "zarvo_official_auto");
  EXPECT_EQ(list[1]["id"], "deepseek");
}

TEST(SyncOfficialModelNames, OfficialOrNoDefaultTakesEveryListedKey) {
  for (const char* default_id : {"", "zarvo_official_auto", "  "}) {
    Json stored = {{"default_ai_source_id", default_id}, {"api_key", "old"}, {"model_name", "old"}};
    sync_official_model_names(stored, copy_with_everything());
    for (const char* key : kModelChoiceKeys)
      if (std::string_view(key) != "default_ai_source_id") {
        EXPECT_EQ(stored[key], std::string("copy-") + key) << default_id << " " << key;
      }
    EXPECT_EQ(stored["default_ai_source_id"], "zarvo_official_auto");
  }
}

TEST(SyncOfficialModelNames, MissingKeysStayEmptyTextsReplace) {
  Json stored = {{"zarvo_auth_points_json", "{\"points\":9}"}, {"video_model", "v1"}, {"api_key", "k"}};
  sync_official_model_names(stored, Json{{"zarvo_auth_points_json", ""}});
  EXPECT_EQ(stored["zarvo_auth_points_json"], "");
  EXPECT_EQ(stored["video_model"], "v1");
  EXPECT_EQ(stored["api_key"], "k");

  Json not_object = "broken";
  sync_official_model_names(not_object, Json{{"theme", "dark"}});
  EXPECT_EQ(not_object, Json({{"theme", "dark"}})) << "stored settings that are no object become the copy";
}

TEST(SyncOfficialModelNames, SourceListMerge) {
  Json custom_a = {{"id", "a"}}, custom_b = {{"id", "b"}};
  Json stored = {{"ai_sources_json",
                  sources({custom_a, official_record("old", {"old"}), custom_b, official_record("older", {})})}};
  Json untouched = stored;
  sync_official_model_names(stored, Json{{"ai_sources_json", sources({custom_b})}});
  EXPECT_EQ(stored, untouched) << "a copy without an official record leaves the list";

  sync_official_model_names(stored, Json{{"ai_sources_json", sources({official_record("new", {"new"})})}});
  Json list = parsed(stored, "ai_sources_json");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["model"], "new");
  EXPECT_EQ(list[1]["id"], "a");
  EXPECT_EQ(list[2]["id"], "b");
}

TEST(SyncOfficialModelNames, TheUsersOfficialModelSurvivesARebuild) {
  struct Case {
    const char* name;
    Json stored;
    Json offered;
    const char* model;
  };
  const std::vector<Case> cases = {
      {"official default, still offered",
       {{"default_ai_source_id", "zarvo_official_auto"}, {"ai_sources_json", sources({official_record("gpt-4o", {})})}},
       {"zarvo-chat", " gpt-4o "},
       "gpt-4o"},
      {"official default, no longer offered",
       {{"default_ai_source_id", "zarvo_official_auto"}, {"ai_sources_json", sources({official_record("gpt-4o", {})})}},
       {"zarvo-chat"},
       "zarvo-chat"},
      {"no default: the chat model",
       {{"model_name", "zarvo-reasoner"}, {"ai_sources_json", sources({official_record("gpt-4o", {})})}},
       {"zarvo-chat", "zarvo-reasoner"},
       "zarvo-reasoner"},
  };
  for (const Case& c : cases) {
    Json stored = c.stored;
    sync_official_model_names(stored, Json{{"ai_sources_json", sources({official_record("zarvo-chat", c.offered)})}});
    EXPECT_EQ(parsed(stored, "ai_sources_json")[0]["model"], c.model) << c.name;
  }
}

// What a flow left as it read it keeps what is stored now.
TEST(SyncOfficialModelNames, OnlyTheFlowsOwnChangesAreApplied) {
  Json session_read = {{"accessToken", "at-1"}, {"refreshToken", "rt-1"}, {"apiKey", "sk-1"}, {"expiresAt", 1}};
  Json session_now = session_read;
  session_now["apiKey"] = "sk-2";
  Json session_copy = session_read;
  session_copy["accessToken"] = "at-2";
  session_copy["expiresAt"] = 2;
  session_copy.erase("refreshToken");

  Json as_read = {{"zarvo_auth_session_json", session_read.dump()},
                  {"api_key", "sk-1"},
                  {"model_name", "m-1"},
                  {"zarvo_auth_points_json", "{\"points\":1}"},
                  {"ai_sources_json", sources({official_record("m-1", {"m-1"}, "sk-1")})}};
  Json stored = as_read;
  stored["zarvo_auth_session_json"] = session_now.dump();
  stored["api_key"] = "sk-2";
  stored["model_name"] = "m-2";
  stored["ai_sources_json"] = sources({official_record("m-1", {"m-1"}, "sk-2")});
  Json copy = as_read;
  copy["zarvo_auth_session_json"] = session_copy.dump();
  copy["zarvo_auth_points_json"] = "{\"points\":7}";
  copy["ai_sources_json"] = sources({official_record("m-1", {"m-1", "m-3"}, "sk-1")});

  sync_official_model_names(stored, copy, &as_read);
  Json session = parsed(stored, "zarvo_auth_session_json");
  EXPECT_EQ(session["apiKey"], "sk-2") << "the key created meanwhile stays";
  EXPECT_EQ(session["accessToken"], "at-2");
  EXPECT_EQ(session["expiresAt"], 2);
  EXPECT_FALSE(session.contains("refreshToken")) << "a member the flow removed is removed";
  EXPECT_EQ(stored["api_key"], "sk-2");
  EXPECT_EQ(stored["model_name"], "m-2") << "the model chosen meanwhile stays";
  EXPECT_EQ(stored["zarvo_auth_points_json"], "{\"points\":7}");
  Json official = parsed(stored, "ai_sources_json")[0];
  EXPECT_EQ(official["apiKey"], "sk-2");
  EXPECT_EQ(official["models"], Json({"m-1", "m-3"}));

  // A flow that clears the session clears it, whatever is stored.
  Json cleared = as_read;
  cleared["zarvo_auth_session_json"] = "";
  sync_official_model_names(stored, cleared, &as_read);
  EXPECT_EQ(stored["zarvo_auth_session_json"], "");
}

TEST(OfficialSourceRecords, TakeAndRemove) {
  std::vector<Json> list = {
      {{"id", "a"}}, {{"id", " zarvo_official_auto "}, {"n", 1}}, {{"id", "zarvo_official_auto"}}, "text", {{"id", 5}}};
  auto taken = take_official_source(list);
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)["n"], 1);
  remove_official_sources(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], "a");
  EXPECT_EQ(list[1], "text");
  EXPECT_FALSE(take_official_source(list));
}

}  // namespace
}  // namespace zarvo
