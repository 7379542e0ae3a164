// Skill folders the scan does not read, as 技能 lists them: the person's own
// link in their user root to a folder of theirs is followed, one that leads
// where a confined run writes is left out with the link's reason, a link in
// the workspace's "skills" stays refused; and a switched-on workspace skill
// whose SKILL.md could not be read for one scan keeps its record and its
// switch, and comes back as it was once the same files are there again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "core/paths.h"
#include "helpers/command_environment_paths.h"
#include "skills/skill_catalog.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

std::string skill_text(const std::string& name, const std::string& description) {
  return "---\nname: " + name + "\ndescription: " + description + "\n---\nBody of " + name + ".\n";
}

class SkillLeftOut : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json::object());
    workspace_ = *workspace_root(*state_);
    fs::create_directories(user_root());
  }
  fs::path user_root() const { return env_.home() / ".agents" / "skills"; }
  // The skill of that name as the window's 技能 lists it, null when absent.
  Json listed(const std::string& name) {
    auto list = dispatch_ipc_channel(*state_, "skills:list", Json::object(), ChannelCaller::Window);
    EXPECT_TRUE(list.ok()) << list.error();
    if (!list.ok()) return nullptr;
    for (const Json& item : *list)
      if (item.value("name", "") == name) return item;
    return nullptr;
  }

  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
  fs::path workspace_;
};

TEST_F(SkillLeftOut, APersonsLinkInTheUserRootIsFollowedUnlessItLeadsWhereARunWrites) {
  // The person's own folder, outside the workspace and the data folder.
  write_file(env_.home() / "outside" / "linked" / "SKILL.md", skill_text("linked", "the person's linked skill"));
  fs::create_directory_symlink(env_.home() / "outside" / "linked", user_root() / "linked");
  // Folders the agent's confined commands write.
  write_file(workspace_ / "kit" / "planted" / "SKILL.md", skill_text("planted", "in the workspace"));
  write_file(cli_environments_dir() / "env1" / "tool" / "SKILL.md", skill_text("tool", "in an environment"));

  const Json followed = listed("linked");
  ASSERT_FALSE(followed.is_null());
  EXPECT_EQ(followed["description"], "the person's linked skill");
  EXPECT_EQ(followed["sourceScope"], "user");
  EXPECT_FALSE(followed.contains("leftOut")) << followed.dump();
  EXPECT_EQ(followed["disabled"], false);

  const std::string kept = "指向工作区或应用数据目录之内（助手的命令可以写那里），不能信任";
  const struct {
    const char* name;
    fs::path target;
    std::string reason;
  } refused[] = {
      {"planted", workspace_ / "kit" / "planted", kept},
      {"tool", cli_environments_dir() / "env1" / "tool", kept},
      {"around", env_.home(), kept},  // holds the workspace and the data folder
      {"gone", env_.home() / "outside" / "missing",
       "指向的文件夹「" + (env_.home() / "outside" / "missing").string() + "」不存在"},
  };
  for (const auto& c : refused) fs::create_directory_symlink(c.target, user_root() / c.name);
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const Json item = listed(c.name);
    ASSERT_FALSE(item.is_null());
    EXPECT_EQ(item.value("leftOut", ""), "「" + (user_root() / c.name).string() + "」" + c.reason);
    EXPECT_EQ(item["disabled"], true);
    EXPECT_EQ(item["sourceScope"], "user");
    EXPECT_EQ(item.dump().find("in the workspace"), std::string::npos);
    EXPECT_EQ(item.dump().find("in an environment"), std::string::npos);
  }
  // Moved out of the workspace, the same link's folder is the person's again.
  fs::rename(workspace_ / "kit" / "planted", env_.home() / "outside" / "planted");
  fs::remove(user_root() / "planted");
  fs::create_directory_symlink(env_.home() / "outside" / "planted", user_root() / "planted");
  const Json back = listed("planted");
  ASSERT_FALSE(back.is_null());
  EXPECT_FALSE(back.contains("leftOut")) << back.dump();
  EXPECT_EQ(back["disabled"], false);
}

TEST_F(SkillLeftOut, ALinkInTheWorkspacesSkillsStaysRefused) {
  write_file(env_.home() / "outside" / "linked" / "SKILL.md", skill_text("linked", "the person's linked skill"));
  fs::create_directories(workspace_ / "skills");
  fs::create_directory_symlink(env_.home() / "outside" / "linked", workspace_ / "skills" / "linked");
  EXPECT_TRUE(listed("linked").is_null());
}

// A workspace skill switched on, then for one scan unreadable: a named pipe
// at its SKILL.md, a sparse file past the bound, a file past the bound. It
// is listed off with why, keeps its record, and once the same bytes are back
// it is on again and not newly found; other bytes make it new again.
TEST_F(SkillLeftOut, ASwitchedOnSkillLeftOutForAScanComesBackAsItWas) {
  const fs::path file = workspace_ / "skills" / "kept" / "SKILL.md";
  const std::string text = skill_text("kept", "a kept skill");
  write_file(file, text);
  const Json found = listed("kept");
  ASSERT_FALSE(found.is_null());
  ASSERT_EQ(found["newlyFound"], true);
  auto enabled = dispatch_ipc_channel(*state_, "skills:enable", Json{{"name", "kept"}}, ChannelCaller::Window);
  ASSERT_TRUE(enabled.ok()) << enabled.error();
  ASSERT_EQ(listed("kept")["disabled"], false);

  const struct {
    const char* name;
    std::function<void()> plant;
    std::string reason;
  } cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, "不是普通文件: " + file.string()},
      {"a sparse file",
       [&] {
         write_file(file, "");
         fs::resize_file(file, (uint64_t{8} << 20) + 1);
       },
       "文件过大: " + file.string()},
      {"an oversized file", [&] { write_file(file, std::string((8 << 20) + 1, 'x')); }, "文件过大: " + file.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    c.plant();
    const Json left = listed("kept");
    ASSERT_FALSE(left.is_null());
    EXPECT_EQ(left.value("leftOut", ""), c.reason);
    EXPECT_EQ(left["disabled"], true);  // no session uses it meanwhile
    EXPECT_FALSE(left.contains("newlyFound"));

    fs::remove(file);
    write_file(file, text);
    const Json back = listed("kept");
    ASSERT_FALSE(back.is_null());
    EXPECT_EQ(back["disabled"], false) << back.dump();
    EXPECT_FALSE(back.contains("newlyFound")) << back.dump();
    EXPECT_FALSE(back.contains("leftOut")) << back.dump();
  }

  ASSERT_EQ(::unlink(file.c_str()), 0);
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  ASSERT_FALSE(listed("kept").is_null());
  fs::remove(file);
  write_file(file, skill_text("kept", "other words"));
  const Json changed = listed("kept");
  EXPECT_EQ(changed["disabled"], true);
  EXPECT_EQ(changed["newlyFound"], true);
}

}  // namespace
}  // namespace zarvo
