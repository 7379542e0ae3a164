// A variable of the program's own environment (a token the person exported
// for something else) through `zarvo --headless`, from outside: no kind of
// run sees it, neither a command, its verification command, nor a tool's
// detection and inspection, whose probes answer a version and a help text
// the tool prints from its variables; once the person lists it, each does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json/json_write.h"
#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::reply_value;

constexpr char kToken[] = "persons-token-7f3a91";

TEST(ProgramVariables, NoKindOfRunSeesAVariableOfTheProgramsOwn) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("PERSONS_API_TOKEN", kToken);
  variables.set("SHELL", "/bin/sh");
  // A tool that prints every variable it was given as its version and help.
  const fs::path tool = env.root() / "tools" / "envtool";
  testing::write_file(tool, "#!/bin/sh\necho \"envtool 1.0 $(env | tr '\\n' ' ')\"\n");
  fs::permissions(tool, fs::perms::owner_all, fs::perm_options::add);
  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  int id = 0;
  auto ok = [&](const std::string& channel, const Json& payload) {
    return reply_value(zarvo.invoke(++id, channel, payload));
  };
  const std::string work = ok("cli-runtime:create-environment", Json::object())["rootPath"];
  const Json rules = Json::array({Json{{"type", "custom_command"}, {"argv", {"env"}}}});
  const Json ran = ok("cli-runtime:execute", {{"argv", {"env"}}, {"cwd", work}, {"verificationRules", rules}});
  ASSERT_EQ(ran["status"], "completed") << ran.dump();

  struct Kind {
    const char* name;
    Json seen;
  };
  const Kind kinds[] = {
      {"a command", ran["stdoutTail"]},
      {"its verification command", ok("cli-runtime:verify", {{"executionId", ran["id"]}, {"rules", rules}})},
      {"cli-runtime:detect", ok("cli-runtime:detect", {{"commands", {tool.string()}}})},
      {"cli-runtime:inspect", ok("cli-runtime:inspect", {{"command", tool.string()}})},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string seen = kind.seen.dump();
    // Each ran and printed its variables.
    EXPECT_NE(seen.find("HOME="), std::string::npos) << seen;
    EXPECT_EQ(seen.find(kToken), std::string::npos) << seen;
  }
  // Listed by the person, it reaches each as it reaches a command.
  ok("db:save-settings", {{"cli_runtime_passed_env_vars", "PERSONS_API_TOKEN"}});
  const Json listed_run = ok("cli-runtime:execute", {{"argv", {"env"}}, {"cwd", work}, {"verificationRules", rules}});
  for (const Json& seen :
       {listed_run["stdoutTail"], ok("cli-runtime:verify", {{"executionId", listed_run["id"]}, {"rules", rules}}),
        ok("cli-runtime:detect", {{"commands", {tool.string()}}}),
        ok("cli-runtime:inspect", {{"command", tool.string()}})})
    EXPECT_NE(seen.dump().find(std::string("PERSONS_API_TOKEN=") + kToken), std::string::npos) << seen.dump();
  EXPECT_EQ(zarvo.finish(), 0);
}

}  // namespace
}  // namespace zarvo
