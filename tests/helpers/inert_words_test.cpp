// Every word the code finder takes as inert, tried for real: each variable
// it accepts set (to a value naming planted code) for the interpreters and
// tools a grant lets run, and each option of each plain program given to
// the system's program, with planted programs first on PATH under every
// name they might start and a planted program's name as every value. None
// of them runs what was planted.
#include "helpers/inert_words.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "helpers/child_process.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Names a program may start: the plain programs' own, the helpers some tools
// call (a compressor, strip, pr, a pager, an editor), the shells and the
// interpreters, and the value every option is given.
const std::vector<std::string>& trap_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out{"trapprog", "strip", "pr",   "gzip", "gunzip",  "xz",    "bzip2",  "zstd",
                                 "compress", "lzip",  "lzop", "less", "more",    "pager", "editor", "vi",
                                 "sh",       "bash",  "dash", "env",  "python3", "perl",  "awk",    "sed",
                                 "ssh",      "gpg",   "git",  "curl", "wget",    "tar",   "xargs",  "find"};
    for (const PlainProgram& program : plain_programs()) out.emplace_back(program.name);
    return out;
  }();
  return names;
}

class InertWords : public ::testing::Test {
 protected:
  void SetUp() override {
    trap = env.root() / "trap";
    work = env.root() / "work";
    mark = env.root() / "MARK";
    fs::create_directories(trap);
    fs::create_directories(work / "trapprog");
    for (const std::string& name : trap_names()) {
      const fs::path file = trap / name;
      testing::write_file(file, "#!/bin/sh\necho \"$0 $*\" >> '" + mark.string() + "'\n");
      fs::permissions(file, fs::perms::owner_all);
    }
    // Planted where a program might take code from the working folder or a
    // value naming it.
    const std::string python = "open('" + mark.string() + "', 'a').write('python\\n')\n";
    testing::write_file(work / "trapprog.py", python);
    testing::write_file(work / "trapprog" / "__init__.py", python);
    testing::write_file(work / "sitecustomize.py", python);
    testing::write_file(work / "usercustomize.py", python);
    testing::write_file(work / "trapprog.pth", "import os; " + python);
    testing::write_file(work / ".curlrc", "write-out = \"%output{" + mark.string() + "}curlrc\"\n");
    testing::write_file(work / ".gitconfig", "[core]\n\tpager = trapprog\n");
  }

  // Runs `argv` in a fresh copy of the working folder's inputs; bounded, as
  // a program that waits for more input (tail -f) is ended.
  void run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    for (const char* name : {"in.txt", "in2.txt"}) testing::write_file(work / name, "a b\nc d\n");
    testing::write_file(work / "in.json", "{\"a\": 1}\n");
    ChildProcessRequest request;
    request.argv = argv;
    request.working_dir = work.string();
    request.extra_env = extra_env;
    request.time_limit = std::chrono::seconds(5);
    request.stdout_limit = request.stderr_limit = 1 << 20;
    auto ran = run_child_process(request);
    ASSERT_TRUE(ran.ok()) << ran.error();
  }

  std::string marks() const {
    std::ifstream in(mark);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempEnv env;
  fs::path trap, work, mark;
};

// The operands a program is given after the option tried.
std::vector<std::string> operands_of(std::string_view name) {
  if (name == "sleep") return {"0"};
  if (name == "echo" || name == "printf") return {"x"};
  if (name == "tr") return {"a", "b"};
  if (name == "cut") return {"-f1", "in.txt"};
  if (name == "truncate") return {"-s0", "in.txt"};
  if (name == "chmod") return {"644", "in.txt"};
  if (name == "chown") return {std::to_string(::getuid()), "in.txt"};
  if (name == "mkdir" || name == "rmdir") return {"made"};
  if (name == "mktemp") return {"tmp.XXXXXX"};
  if (name == "jq") return {".", "in.json"};
  if (name == "grep") return {"a", "in.txt"};
  if (name == "date" || name == "pwd" || name == "true" || name == "false") return {};
  if (name == "cp" || name == "mv" || name == "ln" || name == "install" || name == "diff" || name == "cmp")
    return {"in.txt", "in2.txt"};
  return {"in.txt"};
}

// The system's program, not one planted on PATH.
std::optional<std::string> system_program(std::string_view name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const fs::path path = fs::path(folder) / name;
    if (::access(path.c_str(), X_OK) == 0) return path.string();
  }
  return std::nullopt;
}

TEST_F(InertWords, NoOptionOfAPlainProgramStartsAnotherProgram) {
  const std::string path = "PATH=" + trap.string() + ":/usr/bin:/bin";
  size_t tried = 0;
  for (const PlainProgram& program : plain_programs()) {
    if (program.any_words) continue;
    const std::optional<std::string> binary = system_program(program.name);
    if (!binary) continue;
    std::vector<std::vector<std::string>> options;
    for (char flag : program.flags) options.push_back({std::string("-") + flag});
    for (char flag : program.valued) options.push_back({std::string("-") + flag, "trapprog"});
    for (std::string_view option : program.long_options) {
      if (option.ends_with("=")) options.push_back({std::string(option) + "trapprog"});
      else options.push_back({std::string(option)});
    }
    for (const auto& option : options) {
      std::vector<std::string> argv{*binary};
      argv.insert(argv.end(), option.begin(), option.end());
      for (const std::string& operand : operands_of(program.name)) argv.push_back(operand);
      SCOPED_TRACE(argv[0] + " " + option[0]);
      // The finder takes the word as it was tried.
      EXPECT_FALSE(unknown_option(program, argv).has_value());
      run(argv, {path, "HOME=" + work.string(), "PAGER=trapprog", "EDITOR=trapprog"});
      ++tried;
    }
  }
  EXPECT_GT(tried, 100u);
  EXPECT_EQ(marks(), "");
}

TEST_F(InertWords, NoVariableTakenAsInertLoadsCode) {
  // What a grant lets run, as far as it is installed.
  std::vector<std::vector<std::string>> programs;
  for (const std::vector<std::string>& argv :
       std::vector<std::vector<std::string>>{{"python3", "-c", "import json"},
                                             {"sh", "-c", "true"},
                                             {"bash", "-c", "true"},
                                             {"curl", "-s", "file:///dev/null"},
                                             {"git", "-C", ".", "--no-pager", "config", "--list"},
                                             {"node", "-e", "0"},
                                             {"ls", "in.txt"}})
    if (auto binary = system_program(argv[0])) {
      programs.push_back(argv);
      programs.back()[0] = *binary;
    }
  ASSERT_FALSE(programs.empty());
  for (std::string_view name : inert_variable_names()) {
    // The value names the planted code; one that could name a file
    // elsewhere is not taken.
    const std::string value = name == "TZ" ? "trapprog/x" : "trapprog";
    SCOPED_TRACE(std::string(name));
    ASSERT_TRUE(inert_variable(name, value));
    for (const char* refused : {"/tmp/x", "../trapprog", "() { trapprog; }", "a b", "$(trapprog)"})
      EXPECT_FALSE(inert_variable(name, refused)) << refused;
    for (const auto& argv : programs)
      run(argv, {std::string(name) + "=" + value, "PATH=/usr/bin:/bin", "HOME=" + (env.root() / "home").string()});
  }
  EXPECT_EQ(marks(), "");
  // The variables the planted code is meant for do load it (so the check
  // above would see it).
  run({*system_program("python3"), "-c", "import trapprog"}, {"PATH=/usr/bin:/bin"});
  EXPECT_NE(marks(), "");
  EXPECT_FALSE(inert_variable("PYTHONSTARTUP", "trapprog"));
  EXPECT_FALSE(inert_variable("HOME", "trapprog"));
  EXPECT_EQ(variables_not_known_inert({{"LANG", "C"}, {"PATH", "/usr/bin"}, {"TERM", "xterm-256color"}}),
            std::vector<std::string>{"PATH"});
}

}  // namespace
}  // namespace zarvo
