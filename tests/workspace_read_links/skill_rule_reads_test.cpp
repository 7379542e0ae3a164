// A link the agent's commands leave in the space's skills folder, in place of
// a skill's rule file, its rules folder, the skill's folder or the skills
// folder itself, leads the save check to none of the person's files: a
// skill whose rules the person keeps elsewhere never speaks through the
// check's refusal (which the model reads). The same skill without the link
// still has its rule applied.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "skills/skill_host_save_rules.h"
#include "support/temp_env.h"
#include "workspace_read_links/read_links_support.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::kMark;
using testing::kPlain;
using testing::LinkTo;
using testing::write_file;

TEST(SkillRuleReads, ALinkInTheSkillsFolderBringsNoneOfThePersonsRules) {
  struct Row {
    std::string link_at;  // beneath the space's root
    LinkTo link_to;
  };
  const Row rows[] = {
      {"", LinkTo::Nothing},
      {"skills/w/rules/host-save-validators.json", LinkTo::MarkedCopy},
      {"skills/w/rules/host-save-validators.json", LinkTo::FolderHoldingIt},
      {"skills/w/rules", LinkTo::MarkedCopy},
      {"skills/w/SKILL.md", LinkTo::MarkedCopy},
      {"skills/w", LinkTo::MarkedCopy},
      {"skills/w", LinkTo::FolderHoldingIt},
      {"skills", LinkTo::MarkedCopy},
  };
  for (const Row& row : rows) {
    testing::TempEnv env;
    const fs::path root = env.root() / "space";
    // The rule's message carries the text: the refusal names it.
    write_file(root / "skills" / "w" / "SKILL.md", std::string(kPlain));
    write_file(root / "skills" / "w" / "rules" / "host-save-validators.json",
               R"({"rules":[{"ruleType":"contains-any","message":")" + std::string(kPlain) +
                   R"(","values":["foo"]}]})");
    if (row.link_to != LinkTo::Nothing)
      testing::plant_link(root / row.link_at, row.link_at, env.home() / "mine", row.link_to);
    SkillRuntimeEntry entry;
    entry.name = "w";
    const Status checked = check_skill_host_save("post", "foo", {entry}, root);
    const std::string said = checked.ok() ? std::string() : checked.error();
    EXPECT_EQ(said.find(kMark), std::string::npos) << row.link_at << ": " << said;
    if (row.link_to == LinkTo::Nothing) EXPECT_NE(said.find(kPlain), std::string::npos) << said;
    else EXPECT_TRUE(fs::is_symlink(root / row.link_at)) << row.link_at;
  }
}

}  // namespace
}  // namespace zarvo
