// The compat building blocks: profile document names, command options, the
// compat note and the workflow call builders, and the two reshapers.
#include <gtest/gtest.h>

#include "tools/compat/command_words.h"
#include "tools/compat/compat_blocks.h"

namespace zarvo {
namespace {

Json J(const char* text) { return Json::parse(text); }

TEST(CompatBlocks, ProfileDocTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/Soul.md/", "soul"},
      {"SOUL.MD", "brand_profile"},
      {"agent.md.md", "agent"},
      {"", "brand_profile"},
      {"user", "brand_profile"},
      {"brand", "brand_profile"},
      {"creator", "brand_profile"},
      {"soul.markdown", "soul"},
      {"Agent", "agent"},
      {"soul.markdown.md", "soul"},
      {"soul.md.markdown", "brand_profile"},  // ".md" goes before ".markdown", never after
      {"//agent//", "agent"},
      {" soul", "brand_profile"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_profile_doc_type(text), expected) << text;
}

TEST(CompatBlocks, CommandOptions) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(find_command_option(Words{"memory", "search", "--query"}, {"--query", "-q"}), std::nullopt);
  EXPECT_EQ(find_command_option(Words{"a", "--query=x=y"}, {"--query"}), "x=y");
  EXPECT_EQ(find_command_option(Words{"a", "--query", "one", "--query", "two"}, {"--query"}), "one");
  EXPECT_EQ(find_command_option(Words{"-q=first", "--query", "second"}, {"--query", "-q"}), "first");
  EXPECT_EQ(find_command_option(Words{"--query=", "x"}, {"--query"}), "");
  EXPECT_EQ(find_command_option(Words{"--queryx", "y"}, {"--query"}), std::nullopt);
  // The exact name ends the search even when it is the last word.
  EXPECT_EQ(find_command_option(Words{"--id", "--query=z"}, {"--query", "--id"}), "--query=z");
  EXPECT_EQ(find_command_option(Words{"x", "--id"}, {"--id"}), std::nullopt);
}

TEST(CompatBlocks, CompatNote) {
  EXPECT_EQ(build_compat_note(" ", "\t", ""), std::nullopt);
  EXPECT_EQ(build_compat_note(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(build_compat_note("Read", " a b ", std::nullopt),
            J(R"({"legacyToolName":"Read","legacyCommand":" a b "})"));
  auto call = build_workflow_command_call("spaces list", Json::object(), " ", " ");
  EXPECT_EQ(call.input, J(R"({"command":"spaces list","payload":{}})"));
}

TEST(CompatBlocks, WorkflowCallsKeepOnlyObjectPayloads) {
  for (const Json& payload : {Json("text"), J("[1]"), Json(), Json(3)}) {
    auto call = build_workflow_action_call("memory.search", payload, "x", std::nullopt);
    EXPECT_EQ(call.tool, "workflow");
    EXPECT_FALSE(call.input.contains("payload")) << payload.dump();
    EXPECT_EQ(call.input,
              J(R"({"action":"memory.search","__compat":{"legacyToolName":"x","translatedAction":"memory.search"}})"));
  }
  auto command = build_workflow_command_call("help", J(R"({"a":1})"), "Operate", "unknown");
  EXPECT_EQ(
      command.input,
      J(R"({"command":"help","payload":{"a":1},"__compat":{"legacyToolName":"Operate","legacyCommand":"unknown"}})"));
}

TEST(CompatBlocks, Reshapers) {
  EXPECT_EQ(rename_id_field(J(R"({"id":1,"jobId":2})"), "jobId"), J(R"({"jobId":2})"));
  EXPECT_EQ(rename_id_field(J(R"({"id":1})"), "jobId"), J(R"({"jobId":1})"));
  EXPECT_EQ(rename_id_field(J(R"({"id":null,"x":1})"), "jobId"), J(R"({"jobId":null,"x":1})"));
  EXPECT_EQ(rename_id_field(J("[1]"), "jobId"), Json::object());
  EXPECT_EQ(rename_id_field(Json("id"), "jobId"), Json::object());

  EXPECT_EQ(lift_payload_fields(J(R"({"path":"a","payload":{"path":"b","limit":5}})")),
            J(R"({"path":"a","limit":5,"payload":{"path":"b","limit":5}})"));
  EXPECT_EQ(lift_payload_fields(J(R"({"payload":"x"})")), J(R"({"payload":"x"})"));
  EXPECT_EQ(lift_payload_fields(Json()), Json::object());
}

TEST(CommandWords, ShellRulesWithAWhiteSpaceFallback) {
  using Words = std::vector<std::string>;
  const std::pair<const char*, Words> cases[] = {
      {"memory add   hello   world \"a b\"", {"memory", "add", "hello", "world", "a b"}},
      {"memory add a #b c", {"memory", "add", "a"}},
      {"a#b c", {"a#b", "c"}},
      {R"("a\"b" 'e\f')", {"a\"b", "e\\f"}},
      {"", {}},
      // An open quote: split at white space, quotes and backslashes kept.
      {"memory add \"hello  world\\x", {"memory", "add", "\"hello", "world\\x"}},
      {"a\u3000'b", {"a", "'b"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(split_command_words(text), expected) << text;
}

}  // namespace
}  // namespace zarvo
