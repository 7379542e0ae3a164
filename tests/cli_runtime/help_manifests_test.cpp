// Manifests from help texts: sections, the line pattern, continuations, the
// 24-command cap, JSON support and the excerpt; and real probes of scripts
// that print help on standard error or only for a later probe.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_runtime/help_manifests.h"
#include "helpers/text_basics.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const CliToolManifestRecord& manifest) {
  std::vector<std::string> out;
  for (const auto& c : manifest.commands) out.push_back(c.name);
  return out;
}

TEST(CliHelpText, CommandsOfTheSection) {
  struct Case {
    std::string help;
    std::vector<std::string> commands;
  };
  std::string thirty = "Commands:\n";
  for (int i = 0; i < 30; ++i) thirty += "  cmd" + std::to_string(i) + "   does " + std::to_string(i) + "\n";
  for (const Case& c : std::vector<Case>{
           {"Usage: t [options]\n\nCommands:\n  build   Build it\n  run     Run it\n  help    Show help\n\nOptions:\n  -v  verbose\n",
            {"build", "run", "help"}},
           {"AVAILABLE COMMANDS:\n  go  Go on\n", {"go"}},
           {"Options:\n  --all  everything\n", {}},
           {"commands:\n  usage   skipped\n  next    kept\n", {"next"}},
           {"commands:\n      deep   not a command\n  one   first\n      continued summary\n  two   second\n",
            {"one", "two"}},
           {"commands:\n  one   first\nEnd of list\n  two   second\n", {"one"}},
           {"commands:\n  x   one letter\n  xy   two letters\n", {"xy"}},
       }) {
    EXPECT_EQ(names(manifest_from_help_text(c.help)), c.commands) << c.help;
  }
  auto first = manifest_from_help_text("Usage\n\ncommands:\n  build   Build it  \n");
  ASSERT_EQ(first.commands.size(), 1u);
  EXPECT_EQ(first.commands[0].summary, "Build it");
  EXPECT_EQ(manifest_from_help_text(thirty).commands.size(), 24u);

  EXPECT_TRUE(manifest_from_help_text("use --json for machine output").supports_json_output);
  EXPECT_EQ(manifest_from_help_text("prints Output JSON").preferred_parser, CliOutputParser::kJson);
  EXPECT_FALSE(manifest_from_help_text("jsonl only").supports_json_output);
  std::string lines, twelve;
  for (int i = 0; i < 20; ++i) lines += "line " + std::to_string(i) + "\n";
  for (int i = 0; i < 12; ++i) twelve += (i ? "\nline " : "line ") + std::to_string(i);
  EXPECT_EQ(manifest_from_help_text(lines).help_excerpt, twelve);
  EXPECT_EQ(text_char_count(*manifest_from_help_text(std::string(3000, 'h')).help_excerpt), 1200u);
}

TEST(CliIntrospection, RealProbes) {
  testing::TempEnv env;
  const fs::path bin = env.root() / "bin";
  fs::create_directories(bin);
  auto script = [&](const char* name, const std::string& body) {
    testing::write_file(bin / name, "#!/bin/sh\n" + body);
    fs::permissions(bin / name, fs::perms::owner_all);
    CliToolRecord tool;
    tool.id = std::string("cli-tool-") + name;
    tool.name = name;
    tool.health = CliToolHealth::kReady;
    tool.resolved_path = (bin / name).string();
    return tool;
  };
  CliVariables vars{{"PATH", "/usr/bin:/bin"}};
  auto on_stderr = script("errhelp", "echo 'commands:' >&2; echo '  sync   Sync all' >&2; exit 1\n");
  auto manifest = introspect_cli_tool_manifest(on_stderr, vars);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->id, "cli-manifest-errhelp");
  EXPECT_EQ(names(*manifest), (std::vector<std::string>{"sync"}));
  EXPECT_FALSE(manifest->supports_version_flag);
  EXPECT_FALSE(manifest->version);

  auto second = script("late", "[ \"$1\" = help ] && printf 'commands:\\n  up   Up\\n'\nexit 0\n");
  second.version = "late 1.0";
  auto late = introspect_cli_tool_manifest(second, vars);
  ASSERT_TRUE(late);
  EXPECT_EQ(names(*late), (std::vector<std::string>{"up"}));
  EXPECT_TRUE(late->supports_version_flag);

  EXPECT_FALSE(introspect_cli_tool_manifest(script("silent", "exit 0\n"), vars));
  auto missing = on_stderr;
  missing.health = CliToolHealth::kMissing;
  EXPECT_FALSE(introspect_cli_tool_manifest(missing, vars));
}

}  // namespace
}  // namespace zarvo
