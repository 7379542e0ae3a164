// The store text in both forms: defaults, keys, errors and the nesting budget.
#include <gtest/gtest.h>

#include <cstring>

#include "app_state/app_store.h"

namespace zarvo {
namespace {

std::string prefix(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

TEST(StoreReader, EmptyFormsGiveTheDefaultStore) {
  for (const char* text : {"{}", "[]", " [ \n\t] ", "\r\n{ }\n"}) {
    auto r = read_app_store_json(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(*r, app_store_default()) << text;
  }
  auto d = app_store_default();
  EXPECT_TRUE(d.settings.is_null());
  EXPECT_EQ(d.active_space_id, "");
  EXPECT_FALSE(d.legacy_imported_at.has_value());
  EXPECT_EQ(d.assistant_state, default_assistant_state());
  EXPECT_EQ(d.torvane_state, default_torvane_state());
}

TEST(StoreReader, ObjectFormKeys) {
  auto r = read_app_store_json(
      R"({"active_space_id":"x","ActiveSpaceId":"y","activeSpaceId":"s1","settings":{"b":1,"a":{"d":2,"c":3},"b":4},
          "\u0073paces":[],"legacyImportSource":null,"unknown":[[[[{"deep":true}]]]]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->active_space_id, "s1");
  EXPECT_EQ(json_compact_text(r->settings), R"({"a":{"c":3,"d":2},"b":4})");
  EXPECT_FALSE(r->legacy_import_source.has_value());

  auto five = read_app_store_json(R"({"settings":5})");
  ASSERT_TRUE(five.ok());
  EXPECT_EQ(five->settings, Json(5));
}

TEST(StoreReader, ErrorTexts) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"spaces":[],"spaces":[]})", "duplicate field `spaces`"},
      {R"({"legacyImportedAt":null,"legacyImportedAt":"x"})", "duplicate field `legacyImportedAt`"},
      {R"({"activeSpaceId":null})", "invalid type: null, expected a string"},
      {R"({"activeSpaceId":3})", "invalid type: integer `3`, expected a string"},
      {R"({"spaces":null})", "invalid type: null, expected a sequence"},
      {R"({"spaces":{}})", "invalid type: map, expected a sequence"},
      {R"({"debugLogs":"x"})", "invalid type: string \"x\", expected a sequence"},
      {R"({"legacyImportSource":5})", "invalid type: integer `5`, expected a string"},
      {R"({"assistantState":null})", "invalid type: null, expected struct AssistantStateRecord"},
      {R"({"chatSessions":[5]})", "invalid type: integer `5`, expected struct ChatSessionRecord"},
      {"\"store\"", "invalid type: string \"store\", expected struct AppStore"},
      {"null", "invalid type: null, expected struct AppStore"},
      {"true", "invalid type: boolean `true`, expected struct AppStore"},
      {"{} x", "trailing characters"},
      {"[] x", "trailing characters"},
      {"[null,]", "trailing comma"},
      {"[,null]", ""},
      {"", ""},
      {"   ", ""},
      {"\xEF\xBB\xBF[]", ""},
      {R"({"unknown":[1,,]})", ""},
      {R"([null,[],null])", "invalid type: null, expected a string"},
      {R"([{},null])", "invalid type: null, expected a sequence"},
  };
  for (const auto& c : cases) {
    auto r = read_app_store_json(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(prefix(r.error(), strlen(c.error)), c.error) << c.text << " -> " << r.error();
    if (*c.text && std::string(c.error).find("EOF") == std::string::npos && strlen(c.error) > 0) {
      EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
    }
  }
}

TEST(StoreReader, PositionalForm) {
  auto three = read_app_store_json(R"([{"k":1},[{"id":"a","name":"n","createdAt":"1","updatedAt":"2"}],"s"])");
  ASSERT_TRUE(three.ok()) << three.error();
  EXPECT_EQ(three->settings["k"], 1);
  ASSERT_EQ(three->spaces.size(), 1u);
  EXPECT_EQ(three->active_space_id, "s");

  // Elements 58 and 59: null leaves the member unset, a string sets it.
  std::string text = "[null";
  for (int i = 2; i <= 57; ++i) {
    if (i == 3) text += ",\"s\"";
    else if (i == 51) text += ",{}";
    else if (i == 52) text += R"(,{})";
    else text += ",[]";
  }
  auto upto57 = read_app_store_json(text + "]");
  // torvaneState has required members, so {} may fail; use the default's text then.
  if (!upto57.ok()) {
    text = "[null";
    for (int i = 2; i <= 57; ++i) {
      if (i == 3) text += ",\"s\"";
      else if (i == 51) text += "," + record_text(default_assistant_state());
      else if (i == 52) text += "," + record_text(default_torvane_state());
      else text += ",[]";
    }
  }
  auto with_null = read_app_store_json(text + ",null,\"src\"]");
  ASSERT_TRUE(with_null.ok()) << with_null.error();
  EXPECT_FALSE(with_null->legacy_imported_at.has_value());
  EXPECT_EQ(with_null->legacy_import_source, "src");
  auto sixty = read_app_store_json(text + ",null,null,1]");
  ASSERT_FALSE(sixty.ok());
  EXPECT_EQ(prefix(sixty.error(), 19), "trailing characters");
  auto comma = read_app_store_json(text + ",null,null,]");
  ASSERT_FALSE(comma.ok());
  EXPECT_EQ(prefix(comma.error(), 14), "trailing comma");
}

TEST(StoreReader, NestingBudget) {
  // The store's own object and the settings value count; 127 open at once
  // are read, the 128th fails. Skipped values do not count.
  auto nested = [](int depth) {
    std::string text = "{\"settings\":";
    for (int i = 0; i < depth; ++i) text += "[";
    for (int i = 0; i < depth; ++i) text += "]";
    return text + "}";
  };
  EXPECT_TRUE(read_app_store_json(nested(126)).ok());
  auto deep = read_app_store_json(nested(127));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(prefix(deep.error(), 24), "recursion limit exceeded");
  std::string skipped = "{\"other\":";
  for (int i = 0; i < 500; ++i) skipped += "[";
  for (int i = 0; i < 500; ++i) skipped += "]";
  EXPECT_TRUE(read_app_store_json(skipped + "}").ok());
  std::string positional = "[";
  for (int i = 0; i < 126; ++i) positional += "[";
  for (int i = 0; i < 126; ++i) positional += "]";
  EXPECT_TRUE(read_app_store_json(positional + "]").ok());
  EXPECT_FALSE(read_app_store_json("[[" + positional.substr(1) + "]]").ok());
}

TEST(StoreWriter, EmptyDefaultWritesEveryKeyInOrder) {
  std::string text = serialize_app_store(app_store_default());
  EXPECT_EQ(text.substr(0, 40), "{\n  \"settings\": null,\n  \"spaces\": [],\n  ");
  EXPECT_EQ(text.back(), '}');
  size_t last = 0;
  size_t count = 0;
  for_each_field<AppStore>([&](const auto& f, size_t) {
    size_t at = text.find("\n  \"" + std::string(f.key) + "\": ");
    ASSERT_NE(at, std::string::npos) << f.key;
    EXPECT_GT(at + 1, last) << f.key;
    last = at;
    ++count;
  });
  EXPECT_EQ(count, 59u);
  EXPECT_NE(text.find("\"legacyImportSource\": null\n}"), std::string::npos);
  AppStore one = app_store_default();
  one.legacy_imported_at = "123";
  one.spaces.push_back(SpaceRecord{"a", "b", "1", "2"});
  std::string t1 = serialize_app_store(one);
  EXPECT_NE(t1.find("\"legacyImportedAt\": \"123\",\n  \"legacyImportSource\": null"), std::string::npos);
  EXPECT_NE(t1.find("\"spaces\": [\n    {\n      \"id\": \"a\",\n      \"name\": \"b\",\n      \"createdAt\": \"1\",\n"
                    "      \"updatedAt\": \"2\"\n    }\n  ],"),
            std::string::npos);
  auto back = read_app_store_json(t1);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, one);
}

}  // namespace
}  // namespace zarvo
