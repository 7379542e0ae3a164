// The person's git name and e-mail as the app reads them from their own git
// configuration: only `user.name` and `user.email` of the `[user]` section,
// as git reads the values (quotes, escapes, comments), the later file
// winning; a value no variable can carry, and everything else of the files,
// is left out.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli_runtime/person_git_identity.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using Values = std::map<std::string, std::string>;

TEST(PersonGitIdentity, OnlyTheUsersNameAndEmailAreReadAsGitReadsThem) {
  struct Case {
    const char* name;
    const char* text;
    Values read;
  };
  const Case cases[] = {
      {"plain",
       "[user]\n\tname = 测试者\n\temail = tester@example.test\n",
       {{"name", "测试者"}, {"email", "tester@example.test"}}},
      {"quoted with a comment after",
       "[User]\nName = \"Ann  Lee\" # mine\nEMAIL = ann@example.test ; work\n",
       {{"name", "Ann  Lee"}, {"email", "ann@example.test"}}},
      {"escapes", "[user]\nname = \"A \\\"B\\\" C\"\n", {{"name", "A \"B\" C"}}},
      {"the key on the header's line", "[user] name = Solo\n", {{"name", "Solo"}}},
      {"the later value wins", "[user]\nname = one\n[core]\neditor = vi\n[user]\nname = two\n", {{"name", "two"}}},
      {"other sections and subsections",
       "[core]\nname = no\n[user \"x\"]\nname = no\n[includeIf \"gitdir:~/w/\"]\n",
       {}},
      {"a value on two lines", "[user]\nname = first \\\nsecond\n", {}},
      {"a value with a line break", "[user]\nname = \"a\\nb\"\n", {}},
      {"an unclosed quote", "[user]\nemail = \"x@example.test\n", {}},
      {"comments", "# [user]\n; name = no\n[user]\n# name = no\nemail=e@example.test\n", {{"email", "e@example.test"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(git_user_of_config_text(c.text), c.read) << c.name;
}

TEST(PersonGitIdentity, TheVariablesComeFromThePersonsFilesTheHomeFileLast) {
  testing::TempEnv env;
  EXPECT_EQ(person_git_identity_variables(), Values{});
  testing::write_file(env.config_home() / "git" / "config",
                      "[user]\n  name = 配置目录里的名字\n  email = xdg@example.test\n[credential]\n  helper = store\n");
  EXPECT_EQ(person_git_identity_variables(), (Values{{"GIT_AUTHOR_NAME", "配置目录里的名字"},
                                                     {"GIT_COMMITTER_NAME", "配置目录里的名字"},
                                                     {"GIT_AUTHOR_EMAIL", "xdg@example.test"},
                                                     {"GIT_COMMITTER_EMAIL", "xdg@example.test"}}));
  testing::write_file(env.home() / ".gitconfig", "[user]\n  name = 主目录里的名字\n[alias]\n  co = checkout\n");
  EXPECT_EQ(person_git_identity_variables(), (Values{{"GIT_AUTHOR_NAME", "主目录里的名字"},
                                                     {"GIT_COMMITTER_NAME", "主目录里的名字"},
                                                     {"GIT_AUTHOR_EMAIL", "xdg@example.test"},
                                                     {"GIT_COMMITTER_EMAIL", "xdg@example.test"}}));
}

}  // namespace
}  // namespace zarvo
