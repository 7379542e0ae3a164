// Reading "SKILL.md": the front matter split, the metadata keys and their
// readings, single values with block forms, and the activation scope.
#include <gtest/gtest.h>

#include "skills/skill_document.h"

namespace zarvo {
namespace {

TEST(SkillDocument, SplitsFrontMatterOnlyInItsExactForm) {
  struct Case {
    const char* text;
    bool has_front_matter;
    const char* body;
  };
  const Case cases[] = {
      {"\n\n  ---\nhidden: yes\n---\n\n Body \n", true, "Body"},
      {"---\r\nhidden: yes\r\n---\r\nBody", true, "Body"},
      {"---\rhidden: yes\r---\rBody", true, "Body"},
      {"---\nhidden: yes\n---", false, "---\nhidden: yes\n---"},
      {"---\n---\ntext", false, "---\n---\ntext"},
      {"--- \nhidden: yes\n---\nBody", false, "--- \nhidden: yes\n---\nBody"},
      {"plain", false, "plain"},
  };
  for (const Case& c : cases) {
    SkillDocument doc = parse_skill_document(c.text);
    EXPECT_EQ(doc.metadata.hidden, c.has_front_matter) << c.text;
    EXPECT_EQ(doc.body, c.body) << c.text;
  }
}

TEST(SkillDocument, ReadsTheMetadataKeys) {
  SkillMetadataRecord m = parse_skill_document(
                              "---\n"
                              "# a comment\n"
                              "allowedTools: ['Read', 'Write', \"bash\"]\n"
                              "blocked-tools: Read,\n"
                              "runtime_modes: [chat]\n"
                              "allowed_runtime_modes: [wander]\n"
                              "tool-pack: \"wander\"\n"
                              "maxPromptChars: +4000\n"
                              "autoActivate: yes\n"
                              "internal: On\n"
                              "activationScope: Session\n"
                              "hookMode: forked\n"
                              "hook_mode:\n"
                              "  - item: x\n"
                              "activation-hint: 'when asked'\n"
                              "no colon here\n"
                              "---\nBody")
                              .metadata;
  EXPECT_EQ(m.allowed_tools, (std::vector<std::string>{"Read", "Write", "bash"}));
  EXPECT_EQ(m.blocked_tools, (std::vector<std::string>{"Read"}));
  EXPECT_EQ(m.allowed_runtime_modes, (std::vector<std::string>{"chat"}));  // the three-word snake form is no key
  EXPECT_EQ(m.allowed_tool_pack, "wander");
  EXPECT_EQ(m.max_prompt_chars, 4000u);
  EXPECT_TRUE(m.auto_activate);
  EXPECT_TRUE(m.hidden);
  EXPECT_EQ(m.activation_scope, "session");
  EXPECT_FALSE(m.hook_mode.has_value());  // a later empty value unsets it
  EXPECT_EQ(m.activation_hint, "when asked");

  for (const char* value : {"\"4000\"", "-4", "40 00", "", "99999999999999999999"})
    EXPECT_FALSE(
        parse_skill_document(std::string("---\nmax-prompt-chars: ") + value + "\n---\n").metadata.max_prompt_chars)
        << value;
  EXPECT_FALSE(parse_skill_document("---\nhidden: \"true\"\n---\n").metadata.hidden);
  EXPECT_TRUE(parse_skill_document("---\nhide-from-list: true\n---\n").metadata.hidden);
  EXPECT_FALSE(parse_skill_document("---\nhidden: true\nhidden: no\n---\n").metadata.hidden);
}

TEST(SkillDocument, FrontMatterValueTakesTheFirstNonEmptyLineAndBlocks) {
  const std::string text = "---\nname:\nshort-description: short\ndescription: long\n---\nbody";
  EXPECT_EQ(front_matter_value(text, {"description", "short-description", "short_description"}), "short");
  EXPECT_FALSE(front_matter_value(text, {"name"}));
  EXPECT_FALSE(front_matter_value("no front matter", {"name"}));
  const std::string folded = "---\n  description: >\n    one\n\n    two\n  name: n\n---\n";
  EXPECT_EQ(front_matter_value(folded, {"description"}), "one  two");
  const std::string literal = "---\ndescription: |\n  one\n  two\nname: n\n---\n";
  EXPECT_EQ(front_matter_value(literal, {"DESCRIPTION"}), "one\ntwo");
  EXPECT_EQ(front_matter_value("---\nname: \"'quoted'\"\n---\n", {"name"}), "quoted");
}

TEST(SkillDocument, ActivationScopeAndSmallReaders) {
  EXPECT_EQ(normalize_activation_scope(std::nullopt), "turn");
  EXPECT_EQ(normalize_activation_scope(" Single-Turn "), "turn");
  EXPECT_EQ(normalize_activation_scope("EPHEMERAL"), "turn");
  EXPECT_EQ(normalize_activation_scope(""), "turn");
  EXPECT_EQ(normalize_activation_scope("forever"), "session");
  EXPECT_TRUE(parse_front_matter_bool(" TRUE "));
  EXPECT_TRUE(parse_front_matter_bool("1"));
  EXPECT_FALSE(parse_front_matter_bool("y"));
  EXPECT_EQ(unquote_front_matter_value(" \"' a b '\" "), " a b ");
}

TEST(SkillDocument, MetadataJsonHasEveryKeyInOrder) {
  EXPECT_EQ(json_compact_text(skill_metadata_json(SkillMetadataRecord{})),
            "{\"allowedRuntimeModes\":[],\"allowedToolPack\":null,\"allowedTools\":[],\"blockedTools\":[],"
            "\"hookMode\":null,\"autoActivate\":false,\"activationScope\":null,\"promptPrefix\":null,"
            "\"promptSuffix\":null,\"contextNote\":null,\"activationHint\":null,\"maxPromptChars\":null,"
            "\"hidden\":false}");
}

}  // namespace
}  // namespace zarvo
