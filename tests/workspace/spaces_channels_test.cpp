// The spaces channels on a real state and workspace folder: creating,
// renaming, switching and deleting spaces with their answers and events,
// refused ids, and deletions that never reach outside the spaces folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "app_state/workspace_lock.h"
#include "commands/dispatch.h"
#include "commands/spaces/spaces_channels.h"
#include "skills/skill_catalog.h"
#include "skills/skill_state_ops.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace/space_folder_removal.h"
#include "workspace/space_ids.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

class SpacesChannels : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  fs::path spaces_dir() { return env.home() / ".zarvo" / "spaces"; }
  Json ok(Result<Json> answer) {
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error());
    return answer.ok() ? answer.value() : Json();
  }
  AppStore store() {
    AppStore copy;
    EXPECT_TRUE(visit_store(*state, [&](const AppStore& s) { copy = s; }));
    return copy;
  }
  std::string create(const std::string& name) {
    return ok(spaces_create(*state, Json{{"name", name}}))["activeSpaceId"].get<std::string>();
  }
  std::vector<Json> changes() {
    std::vector<Json> out;
    for (const auto& e : sink->named("space:changed")) out.push_back(e.payload());
    return out;
  }

  TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
};

TEST_F(SpacesChannels, CreateTrimsTheNameAndMakesTheSpaceActive) {
  Json answer = ok(spaces_create(*state, Json{{"name", "  "}, {"brandName", "  Brand B \u3000"}}));
  std::string id = answer["activeSpaceId"];
  EXPECT_EQ(id.rfind("space-", 0), 0u);
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["space"]["name"], "Brand B");
  EXPECT_EQ(answer["space"]["kind"], "brand");
  EXPECT_EQ(answer["space"]["createdAt"], answer["space"]["updatedAt"]);

  AppStore s = store();
  EXPECT_EQ(s.active_space_id, id);
  ASSERT_EQ(s.spaces.size(), 2u);
  EXPECT_EQ(record_to_value(s.spaces[1]).count("kind"), 0u);  // only the answer says "brand"
  for (const char* folder : {"manuscripts", "knowledge", "chatrooms", "memory", "torvane"})
    EXPECT_TRUE(fs::is_directory(spaces_dir() / id / folder)) << folder;
  EXPECT_EQ(changes(), (std::vector<Json>{Json{{"spaceId", id}, {"activeSpaceId", id}}}));

  for (const Json& nameless : {Json::object(), Json{{"name", " "}}, Json("x"), Json()}) {
    auto refused = spaces_create(*state, nameless);
    ASSERT_FALSE(refused.ok()) << nameless.dump();
    EXPECT_EQ(refused.error(), "品牌空间名称不能为空");
  }
  // Two spaces made at once still get two ids.
  EXPECT_NE(create("a"), create("b"));
}

TEST_F(SpacesChannels, SwitchByBareIdOrSpaceIdAndReloadAlways) {
  std::string id = create("Two");
  write_file(spaces_dir() / "default" / "advisors" / "a1" / "config.json", "{}");
  sink->clear();
  EXPECT_EQ(ok(spaces_switch(*state, Json("default"))), (Json{{"success", true}, {"activeSpaceId", "default"}}));
  EXPECT_EQ(store().advisors.size(), 1u);
  EXPECT_EQ(ok(spaces_switch(*state, Json{{"spaceId", " " + id + " "}}))["activeSpaceId"], id);
  EXPECT_TRUE(store().advisors.empty());
  EXPECT_EQ(changes().size(), 2u);

  sink->clear();
  EXPECT_EQ(ok(spaces_switch(*state, Json{{"id", id}})), (Json{{"success", false}, {"error", "缺少空间 id"}}));
  // An unknown id is refused, sends nothing and still reads the active space
  // again (a member put into its folder meanwhile comes in).
  write_file(spaces_dir() / id / "advisors" / "late" / "config.json", R"({"name":"Late"})");
  EXPECT_EQ(ok(spaces_switch(*state, Json("nope"))), (Json{{"success", false}, {"error", "空间不存在"}}));
  ASSERT_EQ(store().advisors.size(), 1u);
  EXPECT_EQ(store().advisors[0].name, "Late");
  EXPECT_EQ(store().active_space_id, id);
  EXPECT_TRUE(changes().empty());
}

// A switch refused once it had taken the entered space's folder lets go of
// that folder again: the program stays in the space it was in, and another
// program may open the one it never entered.
TEST_F(SpacesChannels, ARefusedSwitchLetsGoOfTheFolderItTook) {
  claim_workspaces_for_this_program(env.config_home());
  std::string id = create("Two");
  write_file(spaces_dir() / "default" / "advisors" / "a1" / "config.json", "{}");
  ok(spaces_switch(*state, Json("default")));
  ASSERT_EQ(store().advisors.size(), 1u);
  // The member's folder cannot be written, so the space left keeps nothing.
  fs::remove_all(spaces_dir() / "default" / "advisors");
  write_file(spaces_dir() / "default" / "advisors", "not a folder");
  auto refused = spaces_switch(*state, Json(id));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(store().active_space_id, "default");

  const fs::path lock = workspace_lock_path(spaces_dir() / id);
  const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0) << lock;
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the refused switch still holds " << lock;
  ::close(fd);
  // The folder the program is in stays its own.
  const int held = ::open(workspace_lock_path(spaces_dir() / "default").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  EXPECT_NE(::flock(held, LOCK_EX | LOCK_NB), 0);
  ::close(held);
}

// Deleting the active space moves the program to the default one: while
// another program uses that folder, the deletion is refused before anything
// is removed.
TEST_F(SpacesChannels, DeletingTheActiveSpaceWaitsForTheDefaultFolder) {
  claim_workspaces_for_this_program(env.config_home());
  std::string id = create("Two");
  const fs::path lock = workspace_lock_path(spaces_dir() / "default");
  fs::create_directories(lock.parent_path());
  const int other = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  auto refused = spaces_delete(*state, Json(id));
  EXPECT_FALSE(refused.ok() && refused->value("success", false)) << (refused.ok() ? refused->dump() : "");
  EXPECT_TRUE(fs::is_directory(spaces_dir() / id / "memory"));
  EXPECT_EQ(store().active_space_id, id);
  EXPECT_EQ(store().spaces.size(), 2u);
  ::close(other);
  ok(spaces_delete(*state, Json(id)));
  EXPECT_FALSE(fs::exists(spaces_dir() / id));
  EXPECT_EQ(store().active_space_id, "default");
}

// A space's workspace skills keep their switches while another space is
// active: the app's own member skill stays on through a new space and back,
// a skill the person switched on stays on, and one whose files changed
// meanwhile is off and new again, as within one space.
TEST_F(SpacesChannels, WorkspaceSkillsKeepTheirSwitchesThroughAnotherSpace) {
  ok(spaces_switch(*state, Json("default")));  // the root the space's switches read
  auto root = workspace_root(*state);
  ASSERT_TRUE(root.ok()) << root.error();
  const fs::path skills = *root / "skills";
  write_file(skills / "member-a1" / "SKILL.md", "---\nname: member-a1\ndescription: 成员技能\n---\n正文\n");
  write_file(skills / "found" / "SKILL.md", "---\nname: found\ndescription: 放进来的\n---\n正文\n");
  write_file(skills / "later" / "SKILL.md", "---\nname: later\ndescription: 后来改的\n---\n正文\n");
  ASSERT_TRUE(load_skill_catalog(*state, {}, {"member-a1"}).ok());
  ASSERT_TRUE(set_skill_disabled(*state, "found", false).ok());
  ASSERT_TRUE(set_skill_disabled(*state, "later", false).ok());
  auto skill = [&](const std::string& name) -> std::optional<SkillRecord> {
    for (const SkillRecord& s : store().skills)
      if (s.name == name) return s;
    return std::nullopt;
  };
  const std::optional<SkillRecord> member = skill("member-a1");
  ASSERT_TRUE(member);
  ASSERT_TRUE(!member->disabled.value_or(false) && member->enabled_fingerprint) << record_text(*member);

  std::string id = create("Two");
  EXPECT_FALSE(skill("member-a1"));
  EXPECT_TRUE(skill("writing-style"));
  // The spaces' answers carry no skills.
  for (const Json& space : ok(spaces_list(*state, Json()))["spaces"]) EXPECT_FALSE(space.contains("keptSkills"));
  write_file(skills / "later" / "SKILL.md", "---\nname: later\ndescription: 后来改的\n---\n换了正文\n");

  ok(spaces_switch(*state, Json("default")));
  for (const char* name : {"member-a1", "found"}) {
    std::optional<SkillRecord> back = skill(name);
    ASSERT_TRUE(back) << name;
    EXPECT_FALSE(back->disabled.value_or(false)) << name;
    EXPECT_FALSE(back->newly_found.value_or(false)) << name;
    EXPECT_TRUE(back->enabled_fingerprint) << name;
  }
  EXPECT_EQ(skill("member-a1")->enabled_fingerprint, member->enabled_fingerprint);
  std::optional<SkillRecord> changed = skill("later");
  ASSERT_TRUE(changed);
  EXPECT_TRUE(changed->disabled.value_or(false));
  EXPECT_TRUE(changed->newly_found.value_or(false));

  // The new space's own skills came back with it, and deleting it (active)
  // drops what it kept.
  ok(spaces_switch(*state, Json(id)));
  EXPECT_FALSE(skill("member-a1"));
  EXPECT_TRUE(skill("writing-style"));
  ok(spaces_delete(*state, Json(id)));
  EXPECT_TRUE(skill("member-a1"));
  for (const SpaceRecord& space : store().spaces) EXPECT_TRUE(space.kept_skills.empty()) << space.id;
}

// Sorted by id, so lists read back from folders compare with the store's.
template <class Record>
std::vector<Record> by_id(std::vector<Record> records) {
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.id < b.id; });
  return records;
}

// The members and work items live in the store alone while their space is
// active: a switch to another space (made or existing) and back, or a change
// of the workspace folder and back, finds every one of them as it was.
TEST_F(SpacesChannels, WhatOnlyTheStoreHeldOfASpaceComesBackAfterASwitch) {
  AdvisorRecord plain;
  plain.id = "advisor-1";
  plain.name = "内容主编";
  plain.avatar = "🧠";
  plain.personality = "严谨";
  plain.system_prompt = "你是内容主编";
  plain.member_skill_ref = "member-advisor-1";
  plain.member_skill_status = "ready";
  plain.torvane_visible = true;
  plain.torvane_order = 0;
  plain.language_confidence = 0.5;
  plain.youtube_channel = Json{{"url", "https://example.invalid/c"}};
  plain.created_at = "100";
  plain.updated_at = "200";
  AdvisorRecord dotted = plain;
  dotted.id = "advisor.2";  // its folder is named "advisor-2"
  dotted.avatar = "https://avatars.example/a.png";
  dotted.updated_at = "300";
  WorkItemRecord item;
  item.id = "work-1";
  item.title = "写三篇笔记";
  item.status = "pending";
  item.effective_status = "pending";
  item.type = "task";
  item.blocked_by = {"work-0"};
  item.refs.session_ids = {"session-1"};
  item.created_at = "100";
  item.updated_at = "100";
  const std::vector<AdvisorRecord> advisors = by_id(std::vector{plain, dotted});
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    s.advisors = advisors;
    s.work_items = {item};
    return true;
  }));
  std::string other = create("Other");
  EXPECT_TRUE(store().advisors.empty());
  EXPECT_TRUE(store().work_items.empty());

  struct Way {
    const char* name;
    std::function<void()> away;
    std::function<void()> back;
  } ways[] = {
      {"switch to another space", [&] { ok(spaces_switch(*state, Json(other))); },
       [&] { ok(spaces_switch(*state, Json("default"))); }},
      {"create a space", [&] { create("Third"); }, [&] { ok(spaces_switch(*state, Json("default"))); }},
      {"choose another workspace folder",
       [&] {
         ASSERT_TRUE(
             dispatch_ipc_channel(*state, "db:save-settings", Json{{"workspace_dir", (env.root() / "chosen").string()}})
                 .ok());
       },
       [&] {
         ASSERT_TRUE(dispatch_ipc_channel(*state, "db:save-settings", Json{{"workspace_dir", ""}}).ok());
       }},
  };
  ok(spaces_switch(*state, Json("default")));
  for (const Way& way : ways) {
    EXPECT_EQ(by_id(store().advisors), advisors) << way.name;
    EXPECT_EQ(store().work_items, std::vector{item}) << way.name;
    way.away();
    EXPECT_TRUE(store().advisors.empty()) << way.name;
    way.back();
    EXPECT_EQ(by_id(store().advisors), advisors) << way.name;
    EXPECT_EQ(store().work_items, std::vector{item}) << way.name;
  }
  EXPECT_TRUE(fs::exists(spaces_dir() / "default" / "advisors" / "advisor-2" / "config.json"));
}

// A space whose lists cannot be written into its folders is not left: the
// switch answers why and the store keeps the space.
TEST_F(SpacesChannels, ASwitchThatCannotKeepTheListsSwitchesNothing) {
  std::string other = create("Other");
  ok(spaces_switch(*state, Json("default")));
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    s.advisors.emplace_back().id = "advisor-1";
    return true;
  }));
  fs::remove_all(spaces_dir() / "default" / "advisors");
  write_file(spaces_dir() / "default" / "advisors", "a file where the folder belongs");
  for (auto answer : {spaces_switch(*state, Json(other)), spaces_create(*state, Json{{"name", "Third"}})}) {
    ASSERT_FALSE(answer.ok());
    EXPECT_NE(answer.error().find("未切换空间"), std::string::npos) << answer.error();
    EXPECT_EQ(store().active_space_id, "default");
    EXPECT_EQ(store().advisors.size(), 1u);
    EXPECT_EQ(store().spaces.size(), 2u);
  }
}

TEST_F(SpacesChannels, RenameSendsAnEventOnlyForTheActiveSpace) {
  std::string other = create("Other");
  std::string active = create("Active");
  sink->clear();
  Json renamed = ok(spaces_rename(*state, Json{{"id", other}, {"name", " New "}}));
  EXPECT_EQ(renamed["space"]["name"], "New");
  EXPECT_EQ(renamed["renamedActiveSpace"], false);
  EXPECT_EQ(renamed["activeSpaceId"], active);
  EXPECT_TRUE(changes().empty());

  ok(spaces_rename(*state, Json{{"id", active}, {"name", "Renamed"}}));
  EXPECT_EQ(changes(),
            (std::vector<Json>{Json{
                {"spaceId", active}, {"activeSpaceId", active}, {"spaceName", "Renamed"}, {"changeType", "rename"}}}));
  struct Case {
    Json payload;
    std::string error;
  } refusals[] = {
      {Json{{"name", "x"}}, "缺少空间 id"},
      {Json{{"id", other}}, "空间名称不能为空"},
      {Json{{"id", "nope"}, {"name", "x"}}, "空间不存在"},
  };
  for (const Case& c : refusals)
    EXPECT_EQ(ok(spaces_rename(*state, c.payload)), (Json{{"success", false}, {"error", c.error}})) << c.payload.dump();
}

TEST_F(SpacesChannels, DeleteRefusalsAndWhoBecomesActive) {
  std::string kept = create("Kept");
  std::string gone = create("Gone");
  write_file(spaces_dir() / gone / "memory" / "x.txt", "x");
  write_file(spaces_dir() / "default" / "keep.txt", "x");
  struct Case {
    Json payload;
    std::string error;
  } refusals[] = {
      {Json{{"spaceId", gone}}, "缺少空间 id"},
      {Json("default"), "默认空间不能删除"},
      {Json{{"id", " default "}}, "默认空间不能删除"},
  };
  for (const Case& c : refusals)
    EXPECT_EQ(ok(spaces_delete(*state, c.payload)), (Json{{"success", false}, {"error", c.error}})) << c.payload.dump();
  auto unknown = spaces_delete(*state, Json("Default"));  // another id, looked up like any other
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "空间不存在");
  EXPECT_TRUE(fs::exists(spaces_dir() / "default" / "keep.txt"));

  sink->clear();
  Json answer = ok(spaces_delete(*state, Json(gone)));
  EXPECT_EQ(
      answer,
      (Json{{"success", true}, {"deletedSpaceId", gone}, {"activeSpaceId", "default"}, {"deletedActiveSpace", true}}));
  EXPECT_FALSE(fs::exists(spaces_dir() / gone));
  EXPECT_EQ(changes(), (std::vector<Json>{Json{{"spaceId", "default"}, {"activeSpaceId", "default"}}}));

  sink->clear();
  Json second = ok(spaces_delete(*state, Json{{"id", kept}}));
  EXPECT_EQ(second["deletedActiveSpace"], false);
  EXPECT_EQ(changes(), (std::vector<Json>{Json{{"spaceId", "default"}, {"activeSpaceId", "default"}}}));
  EXPECT_EQ(store().spaces.size(), 1u);
}

TEST_F(SpacesChannels, IdsThatAreNoFolderNameAreRefused) {
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    for (const char* id : {"..", ".", "a/b", "a\\b"}) s.spaces.push_back(SpaceRecord{id, "bad", "1", "1"});
    s.spaces.push_back(SpaceRecord{std::string("a\0b", 3), "bad", "1", "1"});
    return true;
  }));
  write_file(env.home() / ".zarvo" / "keep.txt", "x");
  for (std::string id :
       {std::string(".."), std::string("."), std::string("a/b"), std::string("a\\b"), std::string("a\0b", 3)}) {
    Json refused{{"success", false}, {"error", "空间 id 无效"}};
    EXPECT_EQ(ok(spaces_delete(*state, Json(id))), refused) << id;
    EXPECT_EQ(ok(spaces_switch(*state, Json{{"spaceId", id}})), refused) << id;
    EXPECT_EQ(ok(spaces_rename(*state, Json{{"id", id}, {"name", "x"}})), refused) << id;
  }
  EXPECT_TRUE(fs::exists(env.home() / ".zarvo" / "keep.txt"));
  EXPECT_EQ(store().active_space_id, "default");
  EXPECT_EQ(store().spaces.size(), 6u);
  EXPECT_TRUE(sink->named("space:changed").empty());
}

TEST_F(SpacesChannels, ALinkedSpaceRootLosesOnlyTheLink) {
  fs::path outside = env.root() / "documents";
  write_file(outside / "precious.txt", "x");
  fs::create_directories(spaces_dir());
  fs::create_symlink(outside, spaces_dir() / "linked");
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    s.spaces.push_back(SpaceRecord{"linked", "Linked", "1", "1"});
    return true;
  }));
  EXPECT_EQ(ok(spaces_delete(*state, Json("linked")))["success"], true);
  EXPECT_FALSE(fs::exists(fs::symlink_status(spaces_dir() / "linked")));
  // What the link pointed at is as it was: nothing removed, nothing made.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(outside)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"precious.txt"});
}

TEST_F(SpacesChannels, OnlyTheFirstOfTwoSpacesWithOneIdIsTouched) {
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    s.spaces.push_back(SpaceRecord{"twin", "first", "1", "1"});
    s.spaces.push_back(SpaceRecord{"twin", "second", "1", "1"});
    return true;
  }));
  ok(spaces_rename(*state, Json{{"id", "twin"}, {"name", "renamed"}}));
  EXPECT_EQ(store().spaces[1].name, "renamed");
  EXPECT_EQ(store().spaces[2].name, "second");
  ok(spaces_delete(*state, Json("twin")));
  ASSERT_EQ(store().spaces.size(), 2u);
  EXPECT_EQ(store().spaces[1].name, "second");
}

TEST_F(SpacesChannels, OnboardingFlagIsTrueOnlyForJsonTrue) {
  struct Case {
    Json payload;
    bool open;
  } cases[] = {{Json{{"open", true}}, true},
               {Json{{"open", "true"}}, false},
               {Json{{"open", 1}}, false},
               {Json::object(), false},
               {Json(), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ok(spaces_onboarding_state(*state, c.payload)), (Json{{"success", true}, {"open", c.open}}));
    EXPECT_EQ(state->space_onboarding_open.load(), c.open) << c.payload.dump();
  }
  EXPECT_EQ(ok(spaces_list(*state, Json())),
            (Json{{"spaces", Json::array({record_to_value(SpaceRecord{"default", "默认空间", "1", "2"})})},
                  {"activeSpaceId", "default"}}));
}

TEST(SpaceFolderRemoval, NeverReachesOutsideTheSpacesFolder) {
  TempEnv env;
  fs::path spaces = env.root() / "base" / "spaces";
  fs::path outside = env.root() / "outside";
  write_file(outside / "precious.txt", "x");

  // A root that is itself a link loses only the link.
  fs::create_directories(spaces);
  fs::create_symlink(outside, spaces / "linked");
  ASSERT_TRUE(remove_space_folder(spaces, spaces / "linked").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(spaces / "linked")));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));

  // Links inside a root are removed as links, never followed.
  write_file(spaces / "s1" / "own.txt", "x");
  fs::create_symlink(outside, spaces / "s1" / "link-dir");
  fs::create_symlink(outside / "precious.txt", spaces / "s1" / "link-file");
  ASSERT_TRUE(remove_space_folder(spaces, spaces / "s1").ok());
  EXPECT_FALSE(fs::exists(spaces / "s1"));
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));

  // A root whose real path is not strictly inside the spaces folder stays.
  auto escaped = remove_space_folder(spaces, spaces / ".." / ".." / "outside");
  EXPECT_FALSE(escaped.ok());
  auto itself = remove_space_folder(spaces, spaces / ".");
  EXPECT_FALSE(itself.ok());
  EXPECT_TRUE(fs::exists(outside / "precious.txt"));
  EXPECT_TRUE(fs::exists(spaces));
  EXPECT_TRUE(remove_space_folder(spaces, spaces / "missing").ok());
}

// The spaces folder is the app's: a link in its place is refused, never
// followed to a folder of the same name elsewhere.
TEST(SpaceFolderRemoval, ALinkInPlaceOfTheSpacesFolderIsRefused) {
  TempEnv env;
  fs::path spaces = env.root() / "base" / "spaces";
  fs::path outside = env.root() / "outside";
  write_file(outside / "s1" / "precious.txt", "x");
  fs::create_directories(spaces.parent_path());
  fs::create_directory_symlink(outside, spaces);
  for (Status refused :
       {check_space_folder_removable(spaces, spaces / "s1"), remove_space_folder(spaces, spaces / "s1")}) {
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("是一个链接"), std::string::npos) << refused.error();
  }
  EXPECT_TRUE(fs::exists(outside / "s1" / "precious.txt"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(spaces)));
  // A base that is not there holds nothing to remove.
  EXPECT_TRUE(remove_space_folder(env.root() / "none" / "spaces", env.root() / "none" / "spaces" / "s1").ok());
}

TEST(SpaceIds, OnePlainFolderName) {
  for (std::string_view id : {"default", "space-1", "a.b", "..a", "名"}) EXPECT_TRUE(is_safe_space_id(id)) << id;
  for (std::string_view id :
       std::initializer_list<std::string_view>{"", ".", "..", "a/b", "/", "a\\b", std::string_view("a\0b", 3)})
    EXPECT_FALSE(is_safe_space_id(id)) << id;
}

}  // namespace
}  // namespace zarvo
