// The host save rules a skill carries: each rule type, the kinds a rule file
// applies to, the joined refusal, and where packages are found.
#include <gtest/gtest.h>

#include <fstream>

#include "skills/skill_catalog.h"
#include "skills/skill_host_save_rules.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

SkillHostSaveRule rule(std::string type, std::vector<std::string> values, bool ci = false,
                       std::optional<uint64_t> count = std::nullopt) {
  return SkillHostSaveRule{std::move(type), "m", std::move(values), count, ci};
}

TEST(SkillHostSaveRules, EachRuleType) {
  struct Case {
    SkillHostSaveRule rule;
    std::string text;
    bool broken;
  };
  const Case cases[] = {
      {rule("containsAny", {"禁词"}), "有禁词的文", true},
      {rule("contains-any", {"BAD"}, true), "a bad word", true},
      {rule("contains_any", {"BAD"}, false), "a bad word", false},
      {rule("contains-any", {}), "anything", false},
      {rule("line-equals-any", {" End "}), "a\r\n  end  \r\nb", false},
      {rule("LINE_EQUALS_ANY", {" End "}, true), "a\r\n  end  \r\nb", true},
      // A final line feed ends the last line; no empty line follows it.
      {rule("line-equals-any", {" "}), "a\nb\n", false},
      {rule("line-equals-any", {" "}), "a\r\nb\r\n", false},
      {rule("line-equals-any", {""}), "a\n\nb", true},
      {rule("line-equals-any", {"---"}), "a\n  ---  \nb", true},
      {rule("blank-line-run-at-least", {}), "a\n\n\nb", true},
      {rule("blank-line-run-at-least", {}), "a\n\nb", false},
      {rule("blank-line-run-at-least", {}), "a\n \n\nb", false},
      {rule("blank-line-run-at-least", {}), "a\r\n\r\n\r\nb", true},
      {rule("blank-line-run-at-least", {}, false, 1), "a\nb", true},
      {rule("blank-line-run-at-least", {}, false, 0), "ab", false},
      {rule("unknown", {"a"}), "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(skill_host_save_rule_broken(c.rule, c.text), c.broken) << c.rule.rule_type << " " << c.text;
}

TEST(SkillHostSaveRules, CheckJoinsViolationsAndHonoursKinds) {
  testing::TempEnv env;
  const fs::path user = user_skills_root();
  write_file(user / "a" / "SKILL.md", "A");
  write_file(user / "a" / "rules" / "host-save-validators.json",
             R"({"appliesTo":["Article"],"rules":[{"ruleType":"contains-any","message":" no foo ","values":["foo"]},)"
             R"({"ruleType":"contains-any","message":" ","values":["foo"]}]})");
  write_file(user / "b" / "SKILL.md", "B");
  write_file(user / "b" / "rules" / "host-save-validators.json",
             R"([[], [["blank-line-run-at-least", "too many blank lines", [], null, false]]])");
  write_file(user / "c" / "SKILL.md", "C");
  write_file(user / "c" / "rules" / "host-save-validators.json", R"({"rules":"x"})");
  SkillRuntimeEntry a, b, c, withheld;
  a.name = "a";
  b.name = "b";
  c.name = "c";
  withheld.name = "richpost-theme-editor";
  const std::string text = "foo\n\n\nbar";
  Status article = check_skill_host_save("article", text, {a, b}, std::nullopt);
  EXPECT_EQ(article.error(), "保存前校验未通过：a: no foo；b: too many blank lines。请先修正文案后再保存。");
  Status post = check_skill_host_save("post", text, {a, b}, std::nullopt);
  EXPECT_EQ(post.error(), "保存前校验未通过：b: too many blank lines。请先修正文案后再保存。");
  EXPECT_TRUE(check_skill_host_save("", text, {a, b}, std::nullopt).ok());
  EXPECT_TRUE(check_skill_host_save("post", "  ", {a, b}, std::nullopt).ok());
  Status broken = check_skill_host_save("post", text, {c, a}, std::nullopt);
  EXPECT_TRUE(broken.error().starts_with("技能 c 的 host-save-validators.json 无法解析：")) << broken.error();
  EXPECT_TRUE(find_skill_package("richpost-theme-editor", std::nullopt).skill_markdown.empty());
  EXPECT_TRUE(find_skill_package("../a", std::nullopt).skill_markdown.empty());
  EXPECT_EQ(find_skill_package("a", std::nullopt).skill_markdown, "A");
}

}  // namespace
}  // namespace zarvo
