// A child's reply as its output record and the artifact's contract checks:
// fallbacks, approval, the JSON Schema subset with its texts and paths, and
// one violation issue per failing contract.
#include "subagents/output_contract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvo {
namespace {

using Errors = std::vector<std::string>;

SubagentOutput parse(const std::string& reply, const std::optional<Json>& context = std::nullopt) {
  return parse_subagent_reply(reply, "script_agent", "task-child", "session-child", context);
}

Json context_with(Json profiles, Json node = Json{{"id", "n"}}) {
  return Json{{"node", std::move(node)}, {"skillProfiles", std::move(profiles)}};
}

const Json kObjectContract = {{"type", "object"}, {"required", {"title"}}};

Errors errors_of(const std::string& value_text, const Json& contract) {
  Errors errors;
  validate_output_contract(Json::parse(value_text), contract, "artifact", errors);
  return errors;
}

TEST(SubagentReply, JsonRepliesAreReadWhereverTheyStand) {
  const std::string fenced =
      "Here it is:\n```json\n{\"summary\": \" done \", \"artifact\": \"text\", \"handoff\": \"  \",\n"
      "\"risks\": [1, {\"a\": 2}], \"issues\": [\"i\"], \"learningCandidates\": [\"l\"]}\n```\n";
  SubagentOutput output = parse(fenced);
  EXPECT_EQ(output.summary, "done");
  EXPECT_EQ(output.artifact, "text");
  EXPECT_FALSE(output.handoff.has_value());
  EXPECT_EQ(output.risks, (std::vector<Json>{1, Json{{"a", 2}}}));
  EXPECT_EQ(output.issues, std::vector<Json>{"i"});
  EXPECT_EQ(output.learning_candidates, std::vector<Json>{"l"});
  EXPECT_TRUE(output.approved);
  EXPECT_EQ(output.role_id, "script_agent");
  EXPECT_EQ(output.child_task_id, "task-child");
  EXPECT_EQ(output.child_session_id, "session-child");
  EXPECT_EQ(output.status, "completed");

  SubagentOutput prose = parse("I think {\"summary\": \"s\", \"artifact\": {\"nested\": 1}} works");
  EXPECT_EQ(prose.summary, "s");
  EXPECT_FALSE(prose.artifact.has_value());
}

TEST(SubagentReply, FallbacksAndApproval) {
  struct Case {
    const char* name;
    std::string reply;
    std::string summary;
    bool approved;
    std::vector<Json> learnings;
  };
  const Case cases[] = {
      {"blank reply", "   \n", "   \n", true, {}},
      {"plain prose", "just words", "just words", true, {}},
      {"array reply", "[1, 2]", "[1, 2]", true, {}},
      {"number reply", "42", "42", true, {}},
      {"approved false", R"({"summary": "s", "approved": false})", "s", false, {}},
      {"approved as text", R"({"summary": "s", "approved": "false"})", "s", true, {}},
      {"approved null", R"({"summary": "s", "approved": null})", "s", true, {}},
      {"snake learnings", R"({"learning_candidates": ["x"]})", R"({"learning_candidates": ["x"]})", true, {"x"}},
      {"camel learnings win",
       R"({"learningCandidates": 1, "learning_candidates": ["x"]})",
       R"({"learningCandidates": 1, "learning_candidates": ["x"]})",
       true,
       {}},
  };
  for (const Case& c : cases) {
    SubagentOutput output = parse(c.reply);
    EXPECT_EQ(output.summary, c.summary) << c.name;
    EXPECT_EQ(output.approved, c.approved) << c.name;
    EXPECT_EQ(output.learning_candidates, c.learnings) << c.name;
    EXPECT_TRUE(output.risks.empty()) << c.name;
  }
}

TEST(SubagentReply, TheRecordsJsonKeepsItsKeyOrderAndNulls) {
  SubagentOutput output = parse("plain");
  EXPECT_EQ(record_text(output),
            "{\n  \"roleId\": \"script_agent\",\n  \"summary\": \"plain\",\n  \"artifact\": null,\n"
            "  \"handoff\": null,\n  \"risks\": [],\n  \"issues\": [],\n  \"learningCandidates\": [],\n"
            "  \"approved\": true,\n  \"childTaskId\": \"task-child\",\n  \"childSessionId\": \"session-child\",\n"
            "  \"status\": \"completed\"\n}");
}

TEST(SubagentContracts, WhichContractsApply) {
  const Json profiles = {{{"id", "a"}, {"outputSchema", "script"}, {"outputContract", {{"type", "object"}}}},
                         {{"id", "b"}, {"outputSchema", "other"}, {"outputContract", {{"type", "array"}}}},
                         {{"id", "c"}, {"outputContract", nullptr}},
                         {{"id", "d"}, {"outputSchema", "script"}}};
  EXPECT_TRUE(collect_output_contracts(std::nullopt).empty());
  EXPECT_TRUE(collect_output_contracts(Json{{"node", Json::object()}}).empty());
  EXPECT_TRUE(collect_output_contracts(context_with(Json::object())).empty());
  EXPECT_EQ(collect_output_contracts(context_with(profiles, Json{{"outputSchema", "script"}})),
            (std::vector<Json>{Json{{"type", "object"}}}));
  EXPECT_EQ(collect_output_contracts(context_with(profiles, Json{{"outputSchema", "none"}})), std::vector<Json>{});
  // A node without a schema takes every profile's contract, null included.
  EXPECT_EQ(collect_output_contracts(context_with(profiles)),
            (std::vector<Json>{Json{{"type", "object"}}, Json{{"type", "array"}}, nullptr}));
}

TEST(SubagentContracts, IssuesOfTheArtifact) {
  const Json one = context_with(Json{{{"outputContract", kObjectContract}}});
  SubagentOutput missing = parse("no json here", one);
  ASSERT_EQ(missing.issues.size(), 1u);
  EXPECT_EQ(missing.issues[0], (Json{{"code", "artifact_missing"}, {"message", kArtifactMissingMessage}}));
  EXPECT_FALSE(missing.approved);

  SubagentOutput not_json = parse(R"({"issues": ["own"], "artifact": "plain words"})", one);
  ASSERT_EQ(not_json.issues.size(), 2u);
  EXPECT_EQ(not_json.issues[0], "own");
  EXPECT_EQ(not_json.issues[1], (Json{{"code", "artifact_not_json"}, {"message", kArtifactNotJsonMessage}}));
  EXPECT_FALSE(not_json.approved);

  SubagentOutput met = parse(R"({"artifact": "{\"title\": \"t\"}", "issues": ["own"]})", one);
  EXPECT_EQ(met.issues, std::vector<Json>{"own"});
  EXPECT_TRUE(met.approved);

  // No contract applies: no check, even without an artifact.
  EXPECT_TRUE(parse("plain", context_with(Json::array())).approved);
  EXPECT_TRUE(parse("plain", Json{{"node", Json::object()}}).approved);

  const Json two = context_with(
      Json{{{"outputContract", kObjectContract}}, {{"outputContract", {{"type", "object"}, {"required", {"body"}}}}}});
  SubagentOutput both = parse(R"({"artifact": "{}"})", two);
  ASSERT_EQ(both.issues.size(), 2u);
  EXPECT_EQ(both.issues[0], (Json{{"code", "artifact_contract_violation"},
                                  {"errors", {"artifact.title is required"}},
                                  {"message", kArtifactContractViolationMessage}}));
  EXPECT_EQ(both.issues[1]["errors"], (Json{"artifact.body is required"}));
  EXPECT_FALSE(both.approved);
}

TEST(SubagentContracts, TheSchemaSubset) {
  const Json tags_contract = {{"type", "object"},
                              {"required", {"title", "body"}},
                              {"properties", {{"tags", {{"type", "array"}, {"items", {{"type", "string"}}}}}}}};
  struct Case {
    const char* name;
    std::string value;
    Json contract;
    Errors expected;
  };
  const Case cases[] = {
      {"nested errors",
       R"({"title": "t", "tags": ["a", 3]})",
       tags_contract,
       {"artifact.body is required", "artifact.tags[1] expected string"}},
      {"root mismatch stops", "[]", tags_contract, {"artifact expected object"}},
      {"integer written 3.0",
       R"({"n": 3.0})",
       {{"properties", {{"n", {{"type", "integer"}}}}}},
       {"artifact.n expected integer"}},
      {"integer", R"({"n": 3})", {{"properties", {{"n", {{"type", "integer"}}}}}}, {}},
      {"number takes both", R"([1, 2.5])", {{"items", {{"type", "number"}}}}, {}},
      {"null type checks nothing", "1", {{"type", "null"}, {"enum", {1}}}, {}},
      {"unknown type checks nothing", "1", {{"type", 5}}, {}},
      {"boolean", "1", {{"type", "boolean"}}, {"artifact expected boolean"}},
      {"enum keeps 1 and 1.0 apart", "1.0", {{"enum", {1, "1"}}}, {"artifact is not one of the allowed enum values"}},
      {"enum object", R"({"a": [1]})", {{"enum", {{{"a", {1}}}}}}, {}},
      {"empty enum checks nothing", "\"x\"", {{"enum", Json::array()}}, {}},
      {"required on no object",
       "\"x\"",
       {{"required", {"a", 1, "b"}}},
       {"artifact.a is required", "artifact.b is required"}},
      {"properties in key order",
       R"({"b": 1, "a": 1})",
       {{"properties", {{"b", {{"type", "string"}}}, {"a", {{"type", "string"}}}}}},
       {"artifact.a expected string", "artifact.b expected string"}},
      {"missing property skipped", "{}", {{"properties", {{"a", {{"type", "string"}}}}}}, {}},
      {"contract not an object", "1", Json::array(), {}},
      {"items not an object", "[1]", {{"items", 3}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(errors_of(c.value, c.contract), c.expected) << c.name;
}

TEST(SubagentContracts, StrictEquality) {
  EXPECT_TRUE(strict_json_equal(Json::parse("1"), Json(static_cast<int64_t>(1))));
  EXPECT_FALSE(strict_json_equal(Json::parse("1"), Json::parse("1.0")));
  EXPECT_FALSE(strict_json_equal(Json::parse("1e0"), Json::parse("1")));
  EXPECT_TRUE(strict_json_equal(Json::parse("[1, {\"a\": null}]"), Json::parse("[1, {\"a\": null}]")));
  EXPECT_FALSE(strict_json_equal(Json::parse("{\"a\": 1}"), Json::parse("{\"a\": 1.0}")));
  EXPECT_FALSE(strict_json_equal(Json::parse("-1"), Json(static_cast<uint64_t>(18446744073709551615ull))));
}

}  // namespace
}  // namespace zarvo
