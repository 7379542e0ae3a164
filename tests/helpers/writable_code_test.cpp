// The code finder read for an escalation: a command it understands word for
// word (a program it knows, options it knows, the script it runs from where
// the sandbox writes pinned as a copy) may be granted beyond once; any other
// word makes the grant once only, saying so, and so does a script where no
// copy can be made. A pinned copy holds the bytes
// that were digested, and never a file a link leads to outside the folders
// the sandbox writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "helpers/kernel_path.h"
#include "helpers/shell_text_commands.h"
#include "helpers/writable_code.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct FinderCase {
  std::vector<std::string> argv;
  bool once_only;
};

class WritableCodeFinder : public ::testing::Test {
 protected:
  void SetUp() override {
    ws = env.root() / "ws";
    pins = env.root() / "pins";
    testing::write_file(ws / "fetch.py", "import helper\n");
    testing::write_file(ws / "helper.py", "print('helper')\n");
    testing::write_file(ws / "run.sh", "#!/bin/sh\ncurl -s \"$1\" -o out.txt\n");
    testing::write_file(ws / "runs-more.sh", "python3 fetch.py \"$1\"\n");
    testing::write_file(ws / "looped.sh", "for u in \"$@\"; do curl -s \"$u\"; done\n");
    testing::write_file(ws / "app.js", "console.log(1)\n");
    testing::write_file(ws / "x.pl", "print 1\n");
    testing::write_file(env.root() / "secret.txt", "SECRET-MARK\n");
  }
  WritableCode find(const std::vector<std::string>& argv, const std::string& pin = std::string()) {
    return find_writable_code(argv, std::string(), ws.string(), {{"PATH", "/usr/bin:/bin"}}, {ws.string()},
                              WritableCodeUse::kEscalation, pin);
  }
  testing::TempEnv env;
  fs::path ws, pins;
};

TEST_F(WritableCodeFinder, OnlyACommandUnderstoodWordForWordIsGrantedBeyondOnce) {
  const std::string url = "https://example.test/x";
  const std::vector<FinderCase> cases = {
      // Understood: may be granted for the session.
      {{"curl", "-s", "-m", "5", url}, false},
      {{"curl", "-fsSL", url, "-o", "out.bin"}, false},
      {{"python3", "fetch.py", url}, false},
      {{"python3", "-u", "fetch.py", url}, false},
      {{"python3", "-I", "-c", "print(1)", url}, false},
      {{"sh", "run.sh", url}, false},
      {{"sh", "-c", "curl -s \"$1\"; echo done", "sh", url}, false},
      {{"node", "app.js", url}, false},
      {{"git", "clone", "--depth", "1", url, "dest"}, false},
      {{"pip", "install", "--no-deps", "requests"}, false},
      {{"env", "LANG=C", "curl", "-s", url}, false},
      {{"cp", "fetch.py", "/outside/fetch.py"}, false},
      // Not understood: once only.
      // A wrapper it knows, read through to the program inside.
      {{"timeout", "20", "python3", "fetch.py", url}, false},
      {{"timeout", "-k", "5", "--signal=TERM", "20s", "curl", "-s", url}, false},
      {{"nice", "-n", "5", "curl", "-s", url}, false},
      {{"env", "LC_ALL=C.UTF-8", "TZ=Asia/Shanghai", "curl", "-s", url}, false},
      {{"ls", "-la", "--color=auto", "--sort=time", "out"}, false},
      {{"chmod", "-x", "run.sh"}, false},
      {{"head", "-5", "fetch.py"}, false},
      {{"env", "-u", "X", "python3", "fetch.py", url}, true},
      {{"find", ".", "-exec", "python3", "{}", url, ";"}, true},
      {{"sh", "-c", "cd sub && python3 -m pip download \"$0\"", url}, true},
      {{"sh", "-c", "curl -s $(cat u.txt)"}, true},
      {{"sh", "-c", "python3 fetch.py \"$1\"", "sh", url}, true},
      {{"sh", "runs-more.sh", url}, true},
      {{"sh", "looped.sh", url}, true},
      {{"make", "-C", "mk", "fetch", url}, true},
      {{"npm", "--prefix", "np", "run", "go", url}, true},
      {{"npm", "run", "go", url}, true},
      // A package tool looks for its project's files again as it starts,
      // where the sandbox may have written them after the check.
      {{"npm", "install", "left-pad"}, true},
      {{"pip", "install", "tool-1.0.whl"}, true},
      {{"python3", "--check-hash-based-pycs", "default", "fetch.py", url}, true},
      {{"python3", "-X", "pycache_prefix=.", "fetch.py", url}, true},
      {{"python3", "-", url}, true},
      {{"python3", "missing.py", url}, true},
      {{"python3", "-i", "fetch.py", url}, true},
      {{"git", "-c", "alias.fx=!python3 al.py", "fx", url}, true},
      {{"git", "clone", "--upload-pack=python3 up.py", url}, true},
      {{"env", "LD_PRELOAD=" + (ws / "pre.so").string(), "curl", "-s", url}, true},
      {{"env", "PYTHONPATH=lib", "python3", "fetch.py", url}, true},
      {{"node", "--require=" + (ws / "pre.js").string(), "app.js", url}, true},
      {{"perl", "x.pl", url}, true},
      {{"curl", "-K", "curl.cfg", url}, true},
      {{"wget", "-e", "use_askpass=./x", url}, true},
      {{"sort", "--compress-program=./x", "a.txt"}, true},
      // A variable, program or option not known to be inert.
      {{"env", "PATH=" + (ws / "pb").string() + ":/usr/bin:/bin", "curl", "-s", url}, true},
      {{"env", "BASH_FUNC_curl%%=() { . ./hook.sh; }", "bash", "-c", "curl -s \"$1\"", "bash", url}, true},
      {{"env", "PYTHONUSERBASE=" + (ws / "ub").string(), "python3", "fetch.py", url}, true},
      {{"env", "PYTHONPYCACHEPREFIX=" + (ws / "pc").string(), "python3", "fetch.py", url}, true},
      {{"env", "HOME=" + (ws / "gh").string(), "git", "clone", url, "dest"}, true},
      {{"env", "HOME=" + (ws / "ch").string(), "curl", url}, true},
      {{"sed", "1e sh hook.sh", "list.txt", url}, true},
      {{"env", "LANGUAGE=../../ws/po", "curl", "-s", url}, true},
      {{"env", "TZ=/tmp/zone", "curl", "-s", url}, true},
      {{"install", "-s", "a", "b"}, true},
      {{"diff", "-l", "a", "b"}, true},
      {{"timeout", "--bogus", "20", "curl", url}, true},
      {{"timeout", "20", "tar", "xzf", "a.tgz"}, true},
      {{"sh", "-c", "timeout 20 ./fetch.py \"$1\"", "sh", url}, true},
  };
  int n = 0;
  for (const FinderCase& c : cases) {
    std::string line;
    for (const std::string& word : c.argv) line += word + " ";
    SCOPED_TRACE(line);
    const WritableCode code = find(c.argv, (pins / std::to_string(n++)).string());
    EXPECT_EQ(code.once_only, c.once_only) << (code.notes.empty() ? "" : code.notes.back());
    if (c.once_only) {
      ASSERT_FALSE(code.notes.empty());
      EXPECT_NE(code.notes.back().find("可能运行工作区中应用无法核对的代码"), std::string::npos) << code.notes.back();
    }
  }
}

// What the grant is once for is named on the card: the variable, the
// program or the option it does not know.
TEST_F(WritableCodeFinder, ACardNamesTheWordItDoesNotKnow) {
  const std::string url = "https://example.test/x";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"env", "PATH=" + (ws / "pb").string() + ":/usr/bin", "curl", url}, "无法识别：命令设置的环境变量 PATH）"},
      {{"env", "BASH_FUNC_curl%%=() { :; }", "bash", "-c", "curl -s \"$1\"", "bash", url},
       "无法识别：命令设置的环境变量 BASH_FUNC_curl%%）"},
      {{"env", "PYTHONUSERBASE=ub", "python3", "fetch.py", url}, "无法识别：命令设置的环境变量 PYTHONUSERBASE）"},
      {{"env", "PYTHONPYCACHEPREFIX=pc", "python3", "fetch.py", url},
       "无法识别：命令设置的环境变量 PYTHONPYCACHEPREFIX）"},
      {{"env", "HOME=gh", "git", "clone", url}, "无法识别：命令设置的环境变量 HOME）"},
      {{"sed", "1e sh hook.sh", "list.txt", url}, "无法识别：程序 sed）"},
      {{"curl", "-K", "curl.cfg", url}, "无法识别：curl 的选项 -K）"},
      {{"install", "--strip-program=./x", "a", "b"}, "无法识别：install 的选项 --strip-program=./x）"},
      // A package of this computer named by its path: pip runs its build
      // code, said as such rather than as a word it does not know.
      {{"pip", "install", "--user", "./pkg"}, "pip 会运行本地软件包 ./pkg 里的安装代码"},
      {{"pip3", "install", "/opt/src/pkg"}, "pip3 会运行本地软件包 /opt/src/pkg 里的安装代码"},
      {{"pip", "install", "-U", "../pkg"}, "pip 会运行本地软件包 ../pkg 里的安装代码"},
  };
  for (const auto& [argv, named] : cases) {
    SCOPED_TRACE(argv.back());
    const WritableCode code = find(argv, pins.string());
    EXPECT_TRUE(code.once_only);
    ASSERT_FALSE(code.notes.empty());
    EXPECT_NE(code.notes.back().find(named), std::string::npos) << code.notes.back();
  }
}

TEST_F(WritableCodeFinder, AScriptIsRunFromACopyOfWhatWasDigested) {
  const WritableCode code = find({"python3", "fetch.py", "https://example.test/x"}, pins.string());
  ASSERT_FALSE(code.once_only) << code.notes.front();
  ASSERT_TRUE(code.pinned);
  EXPECT_EQ(code.pinned->word, 1u);
  // The word is the script's in the argv as given, past an "env" and its
  // assignments.
  const WritableCode through_env =
      find({"env", "LANG=C", "python3", "fetch.py", "https://example.test/x"}, (pins / "env").string());
  ASSERT_TRUE(through_env.pinned);
  EXPECT_EQ(through_env.pinned->word, 3u);
  // And past a wrapper's words.
  const WritableCode through_timeout =
      find({"env", "LANG=C", "timeout", "-s", "KILL", "20", "python3", "fetch.py", "https://example.test/x"},
           (pins / "timeout").string());
  ASSERT_TRUE(through_timeout.pinned);
  EXPECT_EQ(through_timeout.pinned->word, 7u);
  EXPECT_EQ(read_text(code.pinned->copy), "import helper\n");
  // The module beside it is copied beside the copy, where Python finds it.
  EXPECT_EQ(read_text(fs::path(code.pinned->copy).parent_path() / "helper.py"), "print('helper')\n");
  // Rewritten afterwards, the copy keeps what was judged.
  testing::write_file(ws / "fetch.py", "print('other')\n");
  EXPECT_EQ(read_text(code.pinned->copy), "import helper\n");
  EXPECT_NE(find({"python3", "fetch.py", "https://example.test/x"}, (pins / "again").string()).stamp, code.stamp);
  // The same bytes written again, or touched: the same digest.
  testing::write_file(ws / "fetch.py", "import helper\n");
  fs::last_write_time(ws / "helper.py", fs::file_time_type::clock::now());
  fs::remove_all(pins);
  EXPECT_EQ(find({"python3", "fetch.py", "https://example.test/x"}, pins.string()).stamp, code.stamp);
}

// A later run of the same bytes is given the tree of copies made for the
// first, as it is (nothing read or copied again); other bytes get a tree of
// their own, and the first keeps what was judged. Past the trees kept, the
// oldest go, never one a run still holds.
TEST_F(WritableCodeFinder, TheSameBytesAreGivenTheSameCopiesAgain) {
  const std::vector<std::string> argv{"python3", "fetch.py", "https://example.test/x"};
  WritableCode first = find(argv, pins.string());
  ASSERT_TRUE(first.pinned) << first.notes.front();
  struct stat copied {};
  ASSERT_EQ(::stat(first.pinned->copy.c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mode & 0777, 0444u);
  const WritableCode again = find(argv, pins.string());
  ASSERT_TRUE(again.pinned);
  EXPECT_EQ(again.pinned->copy, first.pinned->copy);
  EXPECT_EQ(again.stamp, first.stamp);
  struct stat reused {};
  ASSERT_EQ(::stat(again.pinned->copy.c_str(), &reused), 0);
  EXPECT_EQ(reused.st_ino, copied.st_ino);
  EXPECT_EQ(reused.st_ctim.tv_nsec, copied.st_ctim.tv_nsec);

  testing::write_file(ws / "helper.py", "print('other')\n");
  const WritableCode other = find(argv, pins.string());
  ASSERT_TRUE(other.pinned);
  EXPECT_NE(other.pinned->folder, first.pinned->folder);
  EXPECT_NE(other.stamp, first.stamp);
  EXPECT_EQ(read_text(fs::path(other.pinned->copy).parent_path() / "helper.py"), "print('other')\n");
  EXPECT_EQ(read_text(fs::path(first.pinned->copy).parent_path() / "helper.py"), "print('helper')\n");

  // Twenty more trees while the first is held: it stays, the others are pruned.
  for (int i = 0; i < 20; ++i) {
    testing::write_file(ws / "helper.py", "print(" + std::to_string(i) + ")\n");
    (void)find(argv, pins.string());
  }
  EXPECT_TRUE(fs::exists(first.pinned->copy));
  size_t trees = 0;
  for (const auto& entry : fs::directory_iterator(pins / "trees")) trees += entry.is_directory() ? 1 : 0;
  EXPECT_LE(trees, 17u);
  first = WritableCode{};
  testing::write_file(ws / "helper.py", "print('last')\n");
  (void)find(argv, pins.string());
  trees = 0;
  for (const auto& entry : fs::directory_iterator(pins / "trees")) trees += entry.is_directory() ? 1 : 0;
  EXPECT_LE(trees, 16u);
}

TEST_F(WritableCodeFinder, ALinkOutOfTheWritableFoldersIsNeverCopied) {
  fs::create_symlink(env.root() / "secret.txt", ws / "leak.sh");
  const WritableCode script = find({"sh", "leak.sh", "https://example.test/x"}, pins.string());
  EXPECT_TRUE(script.once_only);
  EXPECT_FALSE(script.pinned);
  fs::create_symlink(env.root() / "secret.txt", ws / "mod.py");
  const WritableCode beside = find({"python3", "fetch.py", "https://example.test/x"}, pins.string());
  ASSERT_TRUE(beside.pinned);
  EXPECT_FALSE(fs::exists(fs::path(beside.pinned->copy).parent_path() / "mod.py"));
  for (const auto& entry : fs::recursive_directory_iterator(pins)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(read_text(entry.path()).find("SECRET-MARK"), std::string::npos);
    }
  }
}

// What a script imports by name from its folder is what is pinned: a
// folder whose name holds a dot and a virtual environment (each with more
// modules than a pin takes) are left out of the copy, and the grant is not
// once for them; an importable package folder is copied.
TEST_F(WritableCodeFinder, AVenvBesideAScriptIsLeftOutOfItsModules) {
  for (int i = 0; i < 600; ++i) {
    const std::string name = "m" + std::to_string(i) + ".py";
    testing::write_file(ws / ".venv" / "lib" / "python3.11" / "site-packages" / name, "x = 1\n");
    testing::write_file(ws / "env" / "lib" / "site-packages" / name, "x = 1\n");
  }
  testing::write_file(ws / ".venv" / "pyvenv.cfg", "home = /usr/bin\n");
  testing::write_file(ws / "env" / "pyvenv.cfg", "home = /usr/bin\n");
  testing::write_file(ws / "pkg" / "__init__.py", "");
  const WritableCode code = find({"python3", "fetch.py", "https://example.test/x"}, pins.string());
  EXPECT_FALSE(code.once_only) << (code.notes.empty() ? "" : code.notes.back());
  ASSERT_TRUE(code.pinned);
  const fs::path tree = code.pinned->folder;
  EXPECT_TRUE(fs::exists(tree / "0" / "helper.py"));
  EXPECT_TRUE(fs::exists(tree / "0" / "pkg" / "__init__.py"));
  EXPECT_FALSE(fs::exists(tree / "0" / ".venv"));
  EXPECT_FALSE(fs::exists(tree / "0" / "env"));
}

TEST(ShellTextCommands, OnlyThePlainestFormsAreRead) {
  using Commands = std::vector<std::vector<std::string>>;
  EXPECT_EQ(shell_text_commands("curl -s \"$1\" > out.txt 2>&1; echo 'a b' && true | wc -l", {"sh", "U"}),
            (Commands{{"curl", "-s", "U"}, {"echo", "a b"}, {"true"}, {"wc", "-l"}}));
  EXPECT_EQ(shell_text_commands("#!/bin/sh\n# note\ncurl ${1}\n", {"run.sh", "U"}), (Commands{{"curl", "U"}}));
  for (const char* text : {"cd sub && ls", "x=1 curl u", "curl $(cat f)", "curl `cat f`", "curl $HOME", "ls *.py",
                           "curl \"$@\"", "cat <<EOF", "diff <(ls) b", "if true; then ls; fi", ". ./lib.sh", "eval ls",
                           "curl \"$9\"", "ls \\ x", "f() { ls; }", "(ls)", "curl 'open"})
    EXPECT_FALSE(shell_text_commands(text, {"sh", "U"}).has_value()) << text;
}

// What the finder's rules read of a text beyond its words: the parameters
// the shell splits and globs, and the files each command writes.
TEST(ShellTextCommands, UnquotedParametersAndWrittenFilesAreTold) {
  const ShellTextReading reading =
      read_shell_text("curl -s \"$1\" > out.txt 2>&1; sort $2 ${1} >> log <> rw < in", {"sh", "U", "*"});
  ASSERT_TRUE(reading.commands.has_value());
  EXPECT_EQ(reading.unquoted, (std::vector<std::string>{"$2", "${1}"}));
  ASSERT_EQ(reading.commands->size(), 2u);
  EXPECT_EQ((*reading.commands)[0].written, std::vector<std::string>{"out.txt"});
  EXPECT_EQ((*reading.commands)[1].words, (std::vector<std::string>{"sort", "*", "U"}));
  EXPECT_EQ((*reading.commands)[1].written, (std::vector<std::string>{"log", "rw"}));
  // A command of redirections alone is a command that writes.
  const ShellTextReading alone = read_shell_text("> f; curl \"$1\"", {"sh", "U"});
  ASSERT_TRUE(alone.commands.has_value());
  ASSERT_EQ(alone.commands->size(), 2u);
  EXPECT_TRUE((*alone.commands)[0].words.empty());
  EXPECT_EQ((*alone.commands)[0].written, std::vector<std::string>{"f"});
  EXPECT_TRUE(alone.unquoted.empty());
}

// A path word as the kernel follows it: "s/.." is the folder above the one
// the link s leads to; the last link of a program's word is kept as named.
TEST(KernelPath, LinksAreFollowedBeforeTheClimb) {
  testing::TempEnv env;
  const fs::path root = fs::weakly_canonical(env.root());
  fs::create_directories(root / "a" / "b");
  fs::create_directories(root / "usr" / "bin");
  fs::create_symlink(root / "a" / "b", root / "s");
  testing::write_file(root / "a" / "x", "x");
  fs::create_symlink("x", root / "a" / "y");
  const KernelPath climbed = kernel_path("s/../x", root.string());
  EXPECT_EQ(climbed.real, root / "a" / "x");
  EXPECT_TRUE(climbed.dot_dot);
  ASSERT_EQ(climbed.links.size(), 1u);
  EXPECT_EQ(climbed.links[0], root / "s");
  const KernelPath named = kernel_path((root / "s" / ".." / "y").string(), "/");
  EXPECT_EQ(named.real, root / "a" / "x");
  EXPECT_EQ(named.reached, root / "a" / "y");
  EXPECT_EQ(kernel_path("missing/../z", root.string()).real, root / "z");
  EXPECT_FALSE(kernel_path("a/x", root.string()).dot_dot);
}

// A name that means whoever reads it is told, however the word reaches it:
// written out, through a link, climbed to, or from a working folder there.
TEST(KernelPath, ANameOfTheReadingProcessIsTold) {
  testing::TempEnv env;
  const fs::path root = fs::weakly_canonical(env.root());
  fs::create_symlink("/proc/self", root / "me");
  fs::create_symlink("/dev/stdin", root / "in");
  fs::create_directories(root / "plain");
  const struct {
    const char* word;
    std::string cwd;
    const char* view;
  } cases[] = {
      {"/proc/self/cwd/p.py", "/", "/proc/self"},
      {"/proc/thread-self/cwd/p.py", "/", "/proc/thread-self"},
      {"/proc/1/cwd/p.py", "/", "/proc/1"},
      {"/proc/x/../self/root", "/", "/proc/self"},
      {"/dev/fd/3", "/", "/dev/fd"},
      {"/dev/stdin", "/", "/dev/stdin"},
      {"me/cwd/curl", root.string(), "/proc/self"},
      {"in", root.string(), "/dev/stdin"},
      {"cwd/x", "/proc/self", "/proc/self"},
      {"plain/x", root.string(), ""},
      {"/proc/cpuinfo", "/", ""},
      {"/dev/null", "/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kernel_path(c.word, c.cwd).process_view, c.view) << c.word;
}

}  // namespace
}  // namespace zarvo
