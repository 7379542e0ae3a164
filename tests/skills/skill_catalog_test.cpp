// The skill catalog: folder scans, the three sources' precedence, the merge
// with the stored list, the templates and where skill files live.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app_state/store_access.h"
#include "skills/builtin_skills.h"
#include "skills/skill_catalog.h"
#include "skills/skill_install_journal.h"
#include "skills/skill_state_ops.h"
#include "skills/skill_templates.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

void write_skill(const fs::path& folder, const std::string& text) { testing::write_file(folder / "SKILL.md", text); }

SkillRecord record(std::string name, std::optional<std::string> scope, std::optional<bool> disabled = std::nullopt,
                   std::optional<bool> builtin = std::nullopt) {
  SkillRecord out;
  out.name = std::move(name);
  out.description = "d";
  out.location = "skills://" + out.name;
  out.body = "b";
  out.source_scope = std::move(scope);
  out.is_builtin = builtin;
  out.disabled = disabled;
  return out;
}

TEST(SkillCatalog, ScanReadsNamesDescriptionsAndLocations) {
  testing::TempEnv env;
  fs::path root = env.root() / "skills";
  write_skill(root / "my.skill", "# Title\n\nfirst line\nsecond line\n\nlater");
  write_skill(root / "empty", "");
  write_skill(root / "named", "---\nname: Real Name\nshort_description: short\n---\nBody");
  write_skill(root / "crlf", "---\r\ndescription: from\r\n  front\r\n---\r\nx\r\n");
  fs::create_directories(root / "no-skill-file");
  std::ofstream(root / "a-file") << "x";
  std::vector<SkillRecord> skills = scan_skill_folder(root, "user", false);
  ASSERT_EQ(skills.size(), 4u);
  EXPECT_EQ(skills[0].name, "crlf");
  EXPECT_EQ(skills[0].body, "---\ndescription: from\n  front\n---\nx\n");
  EXPECT_EQ(skills[1].name, "empty");
  EXPECT_EQ(skills[1].description, "Skill");
  EXPECT_EQ(skills[2].name, "my.skill");
  EXPECT_EQ(skills[2].location, "skills://my-skill");
  EXPECT_EQ(skills[2].description, "first line second line");
  EXPECT_EQ(skills[3].name, "Real Name");
  EXPECT_EQ(skills[3].description, "short");
  EXPECT_EQ(skills[3].source_scope, "user");
  EXPECT_EQ(skills[3].is_builtin, false);
  EXPECT_EQ(skills[3].disabled, false);
  EXPECT_TRUE(scan_skill_folder(root / "a-file", "user", false).empty());
  EXPECT_TRUE(scan_skill_folder(root / "missing", "user", false).empty());
}

TEST(SkillCatalog, WorkspaceHidesUserHidesBuiltin) {
  testing::TempEnv env;
  fs::path workspace = env.root() / "ws";
  write_skill(workspace / "skills" / "Writer", "---\ndescription: workspace\n---\n");
  write_skill(user_skills_root() / "writer", "---\ndescription: user\n---\n");
  write_skill(user_skills_root() / "helper", "---\ndescription: user helper\n---\n");
  fs::path builtin_root = env.root() / "builtin";
  write_skill(builtin_root / "helper", "---\ndescription: builtin helper\n---\n");
  write_skill(builtin_root / "richpost-theme-editor", "x");
  write_skill(builtin_root / "base", "x");
  std::vector<SkillRecord> builtin = load_builtin_skills_from({builtin_root});
  ASSERT_EQ(builtin.size(), 2u);  // the withheld name never comes through
  std::vector<SkillRecord> catalog = scan_skill_catalog(workspace, builtin);
  ASSERT_EQ(catalog.size(), 3u);
  EXPECT_EQ(catalog[0].name, "base");
  EXPECT_EQ(catalog[0].source_scope, "builtin");
  EXPECT_EQ(catalog[1].description, "user helper");
  EXPECT_EQ(catalog[2].description, "workspace");
  EXPECT_EQ(scan_skill_catalog(std::nullopt, {})[1].description, "user");
}

TEST(SkillCatalog, MergeCarriesSwitchesAndKeepsUnbackedRecords) {
  std::vector<SkillRecord> catalog = {record("Base", "builtin", false, true), record("mine", "user", false),
                                      record("fresh", "workspace", false)};
  std::vector<SkillRecord> stored = {record("base", "builtin", true, true),
                                     record(" MINE ", "user", true),
                                     record("gone", "user", false),
                                     record("market", "market", true),
                                     record("plugin", "quenda-plugin:x"),
                                     record("loose", std::nullopt),
                                     record("old-builtin", std::nullopt, false, true)};
  std::vector<SkillRecord> merged = merge_skill_catalog(catalog, stored);
  std::vector<std::string> names;
  for (const SkillRecord& s : merged) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Base", "fresh", "loose", "market", "mine", "plugin"}));
  EXPECT_EQ(merged[0].disabled, false);  // a built-in never stays off
  EXPECT_EQ(merged[4].disabled, true);   // the switch follows the name
  EXPECT_EQ(merged[3], stored[3]);       // kept unchanged
  // What the user just installed comes out off, a built-in never does.
  std::vector<SkillRecord> installed = merge_skill_catalog(catalog, {}, {"FRESH", "base"});
  EXPECT_EQ(installed[0].disabled, false);
  EXPECT_EQ(installed[1].disabled, true);
}

TEST(SkillCatalog, LoadReplacesTheStoreOnlyWhenTheListChanged) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  write_skill(user_skills_root() / "alpha", "---\ndescription: a\n---\nBody");
  auto first = load_skill_catalog(*state);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(*first);
  auto second = load_skill_catalog(*state);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(*second);
  auto names = with_store(*state, [](const AppStore& store) {
    std::vector<std::string> out;
    for (const SkillRecord& s : store_list<SkillRecord>(store)) out.push_back(s.name);
    return out;
  });
  ASSERT_TRUE(names.ok());
  EXPECT_NE(std::find(names->begin(), names->end(), "alpha"), names->end());
  fs::remove_all(user_skills_root() / "alpha");
  ASSERT_TRUE(load_skill_catalog(*state).ok());
  auto after = with_store(*state, [](const AppStore& store) { return store_list<SkillRecord>(store).size(); });
  EXPECT_EQ(*after + 1, names->size());
}

// A load that is not the install's own (a listing's, a space switch's) finds
// the skills an install under way moved in, before that install stored them
// off: they come out off all the same, and stay so once its journal goes.
TEST(SkillCatalog, AnyLoadStoresOffTheSkillsOfAnInstallUnderWay) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto disabled = [&](const std::string& name) {
    auto found = with_store(*state, [&](const AppStore& store) -> std::optional<bool> {
      for (const SkillRecord& s : store_list<SkillRecord>(store))
        if (s.name == name) return s.disabled.value_or(false);
      return std::nullopt;
    });
    return found.ok() ? *found : std::nullopt;
  };
  write_skill(user_skills_root() / "plain", "---\ndescription: p\n---\nPlain");
  {
    SkillInstallJournal journal;
    ASSERT_TRUE(journal.add("fresh").ok());
    write_skill(user_skills_root() / "fresh", "---\ndescription: f\n---\nFresh");
    ASSERT_TRUE(load_skill_catalog(*state).ok());
    EXPECT_EQ(disabled("fresh"), true);
    EXPECT_EQ(disabled("plain"), false);
    ASSERT_TRUE(load_skill_catalog(*state, journal.names()).ok());
    journal.settle();
  }
  ASSERT_TRUE(load_skill_catalog(*state).ok());
  EXPECT_EQ(disabled("fresh"), true);
  // Once the user switches it on, a load keeps it on: the install is over.
  ASSERT_TRUE(set_skill_disabled(*state, "fresh", false).ok());
  ASSERT_TRUE(load_skill_catalog(*state).ok());
  EXPECT_EQ(disabled("fresh"), false);
}

// The user's switch, once answered, holds beside catalog loads that find new
// skills meanwhile (the agent's shell writes them): a load that read the
// list before the switch stores what it merged after it, and without taking
// turns that put the skill back as it was.
TEST(SkillCatalog, AUsersSwitchHoldsBesideLoadsThatFindNewSkills) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  // Skills the user had before make each load last.
  for (int i = 0; i < 40; ++i) {
    const fs::path folder = user_skills_root() / ("earlier-" + std::to_string(i));
    write_skill(folder, "---\ndescription: earlier\n---\nEarlier " + std::to_string(i));
    for (int f = 0; f < 4; ++f)
      testing::write_file(folder / "references" / (std::to_string(f) + ".md"), std::string(2048, 'r'));
  }
  write_skill(user_skills_root() / "target", "---\ndescription: t\n---\nTarget");
  ASSERT_TRUE(load_skill_catalog(*state).ok());
  auto disabled = [&] {
    auto found = with_store(*state, [&](const AppStore& store) {
      for (const SkillRecord& s : store_list<SkillRecord>(store))
        if (s.name == "target") return s.disabled.value_or(false);
      return false;
    });
    return found.ok() && *found;
  };
  std::atomic<bool> stop{false};
  std::atomic<int> loads{0};
  std::thread loader([&] {
    for (int i = 0; !stop.load(); ++i) {
      write_skill(user_skills_root() / ("found-" + std::to_string(i)), "Found " + std::to_string(i));
      (void)load_skill_catalog(*state);
      loads.fetch_add(1);
    }
  });
  int undone = 0;
  constexpr int kSwitches = 30;
  for (int round = 0; round < kSwitches; ++round) {
    const bool disable = round % 2 == 0;
    auto answer = set_skill_disabled(*state, "target", disable);
    ASSERT_TRUE(answer.ok() && answer->value("success", false)) << (answer.ok() ? answer->dump() : answer.error());
    // Each load that began before the switch has ended once two more have.
    const int seen = loads.load();
    while (loads.load() < seen + 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (disabled() != disable) ++undone;
  }
  stop.store(true);
  loader.join();
  EXPECT_EQ(undone, 0) << "of " << kSwitches << " switches";
}

TEST(SkillCatalog, TemplatesAndFilePlaces) {
  SkillRecord fresh = new_user_skill_record("a/b.c");
  EXPECT_EQ(fresh.location, "skills://a-b-c");
  EXPECT_EQ(fresh.description, "a/b.c skill");
  EXPECT_EQ(fresh.body,
            "---\nallowedRuntimeModes: []\nallowedTools: []\nblockedTools: []\nhookMode: inline\nautoActivate: false\n"
            "activationScope: turn\ncontextNote: \n---\n# a/b.c\n\nDescribe this skill's runtime rules, prompt "
            "patches, and execution contract here.");
  SkillRecord market = market_skill_location("x.y");
  EXPECT_EQ(market.location, "skills://market/x.y");
  EXPECT_EQ(market.source_scope, "market");
  EXPECT_TRUE(market.body.ends_with("replace this body with the upstream skill contract or runtime modifiers."));
  EXPECT_EQ(workspace_skill_location("n").source_scope, "workspace");

  const fs::path ws = "/ws";
  EXPECT_FALSE(resolve_skill_folder(record("w", "workspace"), std::nullopt));
  EXPECT_EQ(resolve_skill_folder(record("w.x", "workspace"), ws), ws / "skills" / "w-x" / "SKILL.md");
  EXPECT_EQ(resolve_skill_folder(record("p", "quenda-plugin:x"), ws), user_skills_root() / "p" / "SKILL.md");
  EXPECT_EQ(resolve_skill_folder(record("m", std::nullopt), ws), user_skills_root() / "m" / "SKILL.md");
}

}  // namespace
}  // namespace zarvo
