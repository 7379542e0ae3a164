// Where a local skill source may lie: the model (and a local program, whose
// chat turn's model takes the same road) installs only from a folder in the
// workspace, judged on the folder opened, so a link in the workspace that
// leads to the person's folder is refused too; the folder the person names
// in the window stays their choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "skills/skill_catalog.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

class SkillLocalSource : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json::object());
    workspace_ = *workspace_root(*state_);
    // The person's own tool folder, holding a secret beside its SKILL.md.
    write_file(home_kit() / "SKILL.md", "---\nname: tool\n---\nUse the tool.\n");
    write_file(home_kit() / ".env", "API_KEY=the-persons-secret\n");
    write_file(workspace_ / "kit" / "SKILL.md", "---\nname: kit\n---\nA kit of the workspace.\n");
  }
  fs::path home_kit() const { return env_.home() / "Projects" / "tool"; }
  Result<Json> install(const fs::path& source, ChannelCaller caller) {
    return dispatch_ipc_channel(*state_, "skills:install-from-repo",
                                Json{{"source", source.string()}, {"scope", "workspace"}}, caller);
  }
  bool copied_the_secret() const { return fs::exists(workspace_ / "skills" / "tool" / ".env"); }

  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
  fs::path workspace_;
};

TEST_F(SkillLocalSource, TheModelInstallsOnlyFromTheWorkspace) {
  // The person's folder by its path, and by a link the agent's commands left
  // in the workspace.
  fs::create_directory_symlink(home_kit(), workspace_ / "linked-kit");
  struct Case {
    fs::path source;
    std::string why;
  };
  for (const Case& c : {Case{home_kit(), "不在工作区内"}, Case{workspace_ / "linked-kit", "工作区中的链接"}}) {
    SCOPED_TRACE(c.source.string());
    auto refused = install(c.source, ChannelCaller::AgentTool);
    ASSERT_FALSE(refused.ok()) << refused->dump();
    EXPECT_NE(refused.error().find(c.why), std::string::npos) << refused.error();
    EXPECT_FALSE(copied_the_secret());
  }
  auto inside = install(workspace_ / "kit", ChannelCaller::AgentTool);
  ASSERT_TRUE(inside.ok()) << inside.error();
  EXPECT_TRUE(fs::is_regular_file(workspace_ / "skills" / "kit" / "SKILL.md"));
}

TEST_F(SkillLocalSource, TheFolderThePersonNamesInTheWindowIsTheirs) {
  auto chosen = install(home_kit(), ChannelCaller::Window);
  ASSERT_TRUE(chosen.ok()) << chosen.error();
  EXPECT_TRUE(copied_the_secret());
}

}  // namespace
}  // namespace zarvo
