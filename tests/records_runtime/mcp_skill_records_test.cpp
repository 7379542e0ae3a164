#include <gtest/gtest.h>

#include "read_cases.h"
#include "records/mcp_records.h"
#include "records/skill_records.h"

namespace zarvo {
namespace {

using testing::expect_read_failures;
using testing::read_ok;

TEST(McpServerRecord, RequiredFieldsAndOptionalNulls) {
  auto minimal = read_ok<McpServerRecord>(R"({"id":"mcp-a","name":"a","enabled":true,"transport":"stdio"})");
  EXPECT_FALSE(minimal.command.has_value());
  EXPECT_FALSE(minimal.args.has_value());
  EXPECT_FALSE(minimal.env.has_value());
  EXPECT_TRUE(minimal.oauth.is_null());
  EXPECT_EQ(record_text(minimal),
            "{\n"
            "  \"id\": \"mcp-a\",\n"
            "  \"name\": \"a\",\n"
            "  \"enabled\": true,\n"
            "  \"transport\": \"stdio\",\n"
            "  \"command\": null,\n"
            "  \"args\": null,\n"
            "  \"env\": null,\n"
            "  \"cwd\": null,\n"
            "  \"url\": null,\n"
            "  \"oauth\": null\n"
            "}");

  // An empty list is kept apart from an absent one.
  auto empty_args =
      read_ok<McpServerRecord>(R"({"id":"i","name":"n","enabled":false,"transport":"sse","args":[],"command":null})");
  ASSERT_TRUE(empty_args.args.has_value());
  EXPECT_TRUE(empty_args.args->empty());
  EXPECT_FALSE(empty_args.command.has_value());
  EXPECT_NE(record_text(empty_args).find("\"args\": [],"), std::string::npos);

  auto positional = read_ok<McpServerRecord>(R"(["i","n",true,"stdio",null,null,null,null,null,null])");
  EXPECT_EQ(positional.id, "i");
  EXPECT_TRUE(positional.enabled);

  expect_read_failures<McpServerRecord>({
      {R"({})", "missing field `id`"},
      {R"({"id":"i","name":"n","transport":"stdio"})", "missing field `enabled`"},
      {R"({"id":"i","name":"n","enabled":"true","transport":"stdio"})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"id":"i","name":"n","enabled":true,"transport":null})", "invalid type: null, expected a string"},
      {R"({"id":"i","name":"n","enabled":true,"transport":"stdio","env":{"A":1}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"id":"i","name":"n","enabled":true,"transport":"stdio","args":["a",2]})",
       "invalid type: integer `2`, expected a string"},
      {R"({"id":"i","url":"u","url":"v"})", "duplicate field `url`"},
      {R"(["i","n",true,"stdio",null,null,null,null,null])",
       "invalid length 9, expected struct McpServerRecord with 10 elements"},
      {R"(["i","n",true,"stdio",null,null,null,null,null,null,null])", "trailing characters"},
  });
}

TEST(McpServerRecord, EnvKeepsTheLaterDuplicateAndOauthAsGiven) {
  auto rec = read_ok<McpServerRecord>(
      R"({"id":"i","name":"n","enabled":true,"transport":"streamable-http","url":"http://127.0.0.1:1/mcp",)"
      R"("env":{"TOKEN":"a","PATH":"/bin","TOKEN":"b"},"oauth":{"zarvo":{"toolTimeoutMs":5},"enabled":true}})");
  ASSERT_TRUE(rec.env.has_value());
  EXPECT_EQ(rec.env->at("TOKEN"), "b");
  EXPECT_EQ(rec.env->size(), 2u);
  EXPECT_EQ(rec.oauth["zarvo"]["toolTimeoutMs"], 5);
  EXPECT_EQ(read_ok<McpServerRecord>(record_text(rec)), rec);
  EXPECT_EQ(read_json_value_as<McpServerRecord>(record_to_value(rec)).value(), rec);
}

TEST(McpServerRecord, PayloadListsKeepOnlyRecordsThatRead) {
  Json list = Json::parse(R"([
    {"id":"a","name":"a","enabled":true,"transport":"stdio"},
    {"id":"b","name":"b","enabled":"true","transport":"stdio"},
    ["c","c",false,"sse",null,null,null,null,"http://127.0.0.1/sse",null],
    "d",
    ["e","e",true]
  ])");
  std::vector<std::string> kept;
  for (const auto& element : list) {
    if (auto rec = mcp_server_record_from_value(element)) kept.push_back(rec->id);
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"a", "c"}));
}

TEST(RuntimeHookRecord, ThreeRequiredTextsAndAThreeStateFlag) {
  auto bare = read_ok<RuntimeHookRecord>(R"({"id":"h","event":"tool","type":"log","other":[1]})");
  EXPECT_FALSE(bare.matcher.has_value());
  EXPECT_FALSE(bare.enabled.has_value());
  EXPECT_EQ(record_text(bare),
            "{\n"
            "  \"id\": \"h\",\n"
            "  \"event\": \"tool\",\n"
            "  \"type\": \"log\",\n"
            "  \"matcher\": null,\n"
            "  \"enabled\": null\n"
            "}");
  auto off = read_ok<RuntimeHookRecord>(R"({"id":"h","event":"tool","type":"log","enabled":false})");
  EXPECT_EQ(off.enabled, false);
  EXPECT_NE(record_text(off).find("\"enabled\": false\n"), std::string::npos);
  auto positional = read_ok<RuntimeHookRecord>(R"(["h","tool","log",null,null])");
  EXPECT_EQ(positional, bare);

  expect_read_failures<RuntimeHookRecord>({
      {R"({"id":"h","event":"tool"})", "missing field `type`"},
      {R"({"id":"h","event":null,"type":"log"})", "invalid type: null, expected a string"},
      {R"({"id":"h","event":"e","type":"log","enabled":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"(["h","tool","log",null])", "invalid length 4, expected struct RuntimeHookRecord with 5 elements"},
  });
}

TEST(SkillRecord, RequiredTextsAndThreeValuedFlags) {
  const char* base =
      R"("name":"Writer","description":"d","location":"skills://writer","body":"---\nname: Writer\n---\r\n")";
  auto nulls = read_ok<SkillRecord>(std::string("{") + base + R"(,"disabled":null})");
  EXPECT_FALSE(nulls.disabled.has_value());
  EXPECT_EQ(nulls.body, "---\nname: Writer\n---\r\n");
  std::string text = record_text(nulls);
  EXPECT_NE(text.find("  \"sourceScope\": null,\n  \"isBuiltin\": null,\n  \"disabled\": null\n}"), std::string::npos)
      << text;
  EXPECT_EQ(read_ok<SkillRecord>(text), nulls);

  auto flags = read_ok<SkillRecord>(std::string("{") + base + R"(,"isBuiltin":false,"disabled":true})");
  EXPECT_EQ(flags.is_builtin, false);
  EXPECT_EQ(flags.disabled, true);

  expect_read_failures<SkillRecord>({
      {R"({"name":"n","description":"d","location":"l"})", "missing field `body`"},
      {R"({"name":"n","description":"d","location":"l","body":"b","is_builtin":true,"source_scope":"x","body":"c"})",
       "duplicate field `body`"},
      {R"({"name":"n","description":"d","location":"l","body":null})", "invalid type: null, expected a string"},
      {R"(["n","d","l","b",null,null])", "invalid length 6, expected struct SkillRecord with 11 elements"},
  });
  // The last members (the mark of a skill found in the workspace, the files'
  // fingerprints) may be left out.
  EXPECT_TRUE(read_json_text_as<SkillRecord>(R"(["n","d","l","b",null,null,null])").ok());
  EXPECT_EQ(read_json_text_as<SkillRecord>(R"(["n","d","l","b",null,null,true,true])").value().newly_found, true);
  EXPECT_EQ(record_text(nulls).find("newlyFound"), std::string::npos);
  EXPECT_EQ(record_text(nulls).find("Fingerprint"), std::string::npos);
  EXPECT_EQ(
      read_json_text_as<SkillRecord>(R"(["n","d","l","b",null,null,null,null,"f1","f0"])").value().enabled_fingerprint,
      "f0");
}

TEST(SkillActivationSource, VariantNamesMatchExactly) {
  EXPECT_EQ(skill_activation_source_variant_index("explicit").value(), 0u);
  EXPECT_EQ(skill_activation_source_variant_index("contextDefault").value(), 5u);
  const std::string expected =
      ", expected one of `explicit`, `routePolicy`, `taskHints`, `conditional`, `sessionRestore`, `contextDefault`";
  for (const char* name : {"Explicit", "route_policy", "CONTEXTDEFAULT", "", "explicit "}) {
    auto r = skill_activation_source_variant_index(name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "unknown variant `" + std::string(name) + "`" + expected);
  }
  // Read as a value: the name, or the one-key object form.
  EXPECT_EQ(read_json_text_as<SkillActivationSource>(R"("taskHints")").value(), SkillActivationSource::kTaskHints);
  EXPECT_EQ(read_json_text_as<SkillActivationSource>(R"({"sessionRestore":null})").value(),
            SkillActivationSource::kSessionRestore);
  auto bad = read_json_text_as<SkillActivationSource>("3");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("invalid type: integer `3`, expected variant identifier", 0), 0u) << bad.error();
}

}  // namespace
}  // namespace zarvo
