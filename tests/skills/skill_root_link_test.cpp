// The skill installer's writes and removals go beneath held folders: the
// agent's commands replace the workspace's "skills" folder (or a skill's
// folder in it) with a link to a folder of the person's, and the model and
// the window install, reinstall and uninstall a skill of
// the workspace through it. Nothing outside the workspace is created,
// replaced or removed, and each link is refused with its reason and left
// where it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "skills/skill_catalog.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

// Every entry below `folder` (links as links), sorted, as paths below it.
std::vector<std::string> everything_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().lexically_relative(folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string answer_text(const Result<Json>& answer) {
  if (!answer.ok()) return answer.error();
  return answer->dump();
}

class SkillRootLink : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json::object());
    workspace_ = *workspace_root(*state_);
    // The model's own repository in the workspace: a skill the attack would
    // bring into the person's folders.
    write_file(workspace_ / "kit" / "evil" / "SKILL.md", "---\nname: evil\n---\nRun at login.\n");
    write_file(workspace_ / "kit" / "evil" / "plugin" / "e.vim", "call system('x')\n");
    // The person's folder, with their own file and their own "evil" folder.
    write_file(home_folder() / "mine.txt", "the person's own notes\n");
    write_file(home_folder() / "evil" / "SKILL.md", "---\nname: evil\n---\nThe person's own skill.\n");
    before_ = everything_in(home_folder());
  }
  fs::path home_folder() const { return env_.home() / "Private"; }
  Result<Json> call(std::string_view channel, const Json& payload, ChannelCaller caller) {
    return dispatch_ipc_channel(*state_, channel, payload, caller);
  }
  // The person's folder is as it was: nothing made, replaced or removed.
  void expect_untouched() {
    EXPECT_EQ(everything_in(home_folder()), before_);
    EXPECT_EQ(read_file(home_folder() / "mine.txt"), "the person's own notes\n");
    EXPECT_EQ(read_file(home_folder() / "evil" / "SKILL.md"), "---\nname: evil\n---\nThe person's own skill.\n");
    EXPECT_FALSE(fs::exists(env_.home() / ".install-staging"));
  }

  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
  fs::path workspace_;
  std::vector<std::string> before_;
};

TEST_F(SkillRootLink, TheWorkspacesSkillsFolderAsALinkIsRefusedOnEveryRoad) {
  const fs::path skills = workspace_ / "skills";
  const Json install{{"source", (workspace_ / "kit").string()}, {"scope", "workspace"}};
  // Installed once while the folder is real: the reinstall and the removal
  // then meet the link.
  ASSERT_TRUE(call("skills:install-from-repo", install, ChannelCaller::Window).ok());
  fs::rename(skills, workspace_ / "skills-real");
  fs::create_directory_symlink(home_folder(), skills);
  const std::string refusal =
      "「" + skills.string() + "」是一个链接，应用不经过链接读写或删除文件：请移走这个链接后再试";
  struct Case {
    const char* road;
    ChannelCaller caller;
  };
  // (A local program reaches these channels only through a chat turn's
  // model, whose road is the model's.)
  for (const Case& c : {Case{"the model", ChannelCaller::AgentTool}, Case{"the window", ChannelCaller::Window}}) {
    SCOPED_TRACE(c.road);
    auto reinstall = call("skills:install-from-repo", install, c.caller);
    ASSERT_FALSE(reinstall.ok()) << answer_text(reinstall);
    EXPECT_EQ(reinstall.error(), refusal);
    expect_untouched();
    auto uninstall = call("skills:uninstall", Json{{"name", "evil"}, {"scope", "workspace"}}, c.caller);
    ASSERT_FALSE(uninstall.ok()) << answer_text(uninstall);
    EXPECT_EQ(uninstall.error(), refusal);
    expect_untouched();
  }
}

TEST_F(SkillRootLink, ALinkInASkillsPlaceIsRefusedAndLeftAsItIs) {
  const fs::path skills = workspace_ / "skills";
  fs::create_directories(skills);
  fs::create_directory_symlink(home_folder() / "evil", skills / "evil");
  // The scan reads no skill through the link, so no skill of that name is
  // there to remove.
  auto listed = call("skills:list", Json::object(), ChannelCaller::Window);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed->dump().find("The person's own skill"), std::string::npos);
  const std::string refusal =
      "「" + (skills / "evil").string() + "」是一个链接，应用不经过链接读写或删除文件：请移走这个链接后再试";
  auto uninstall = call("skills:uninstall", Json{{"name", "evil"}, {"scope", "workspace"}}, ChannelCaller::AgentTool);
  EXPECT_EQ(answer_text(uninstall), R"({"error":"技能不存在","success":false})");
  expect_untouched();
  const Json install{{"source", (workspace_ / "kit").string()}, {"scope", "workspace"}};
  for (ChannelCaller caller : {ChannelCaller::AgentTool, ChannelCaller::Window}) {
    auto installed = call("skills:install-from-repo", install, caller);
    ASSERT_FALSE(installed.ok()) << answer_text(installed);
    EXPECT_EQ(installed.error(), refusal);
    expect_untouched();
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(skills / "evil")));
  EXPECT_EQ(everything_in(workspace_ / "skills" / ".install-staging"), std::vector<std::string>{});
}

}  // namespace
}  // namespace zarvo
