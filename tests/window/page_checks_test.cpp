// The page checks belong to the tests: the program and its window module
// carry none of them (each check's longest line is looked for in both files,
// and no window shell source is a check), and every check the harness hands
// over is whole (its prelude and the helper files it names are there).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> check_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(testing::window_checks_dir()))
    if (entry.path().extension() == ".js") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The longest line of a script: long enough to be the script's own.
std::string longest_line(const std::string& script) {
  std::istringstream lines(script);
  std::string longest;
  for (std::string line; std::getline(lines, line);)
    if (line.size() > longest.size()) longest = line;
  return longest;
}

bool holds(const std::string& bytes, const std::string& needle) {
  return std::search(bytes.begin(), bytes.end(), std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) !=
         bytes.end();
}

TEST(PageChecks, TheProgramAndItsWindowCarryNone) {
  const std::vector<fs::path> files = check_files();
  ASSERT_GE(files.size(), 40u) << testing::window_checks_dir();
  const std::string program = whole_file(ZARVO_PROGRAM);
  const std::string window = whole_file(ZARVO_WINDOW_MODULE);
  ASSERT_FALSE(program.empty());
  ASSERT_FALSE(window.empty());
  for (const fs::path& file : files) {
    const std::string line = longest_line(whole_file(file));
    ASSERT_GE(line.size(), 40u) << file;
    EXPECT_FALSE(holds(program, line)) << file << ": " << line;
    EXPECT_FALSE(holds(window, line)) << file << ": " << line;
  }
}

// A check written the old way, as a header of the window shell, would be
// compiled into the program again.
TEST(PageChecks, NoneIsLeftInTheWindowShellSources) {
  const fs::path shell =
      testing::window_checks_dir().parent_path().parent_path().parent_path() / "src" / "shell" / "gtk";
  ASSERT_TRUE(fs::is_directory(shell)) << shell;
  for (const auto& entry : fs::directory_iterator(shell)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("self_test"), std::string::npos) << name << ": page checks belong in tests/window/checks";
  }
}

TEST(PageChecks, EveryCheckIsWholeAndAMissingOneIsReported) {
  for (const fs::path& file : check_files()) {
    const std::string check = file.stem().string();
    if (check == "prelude" || check.ends_with("_helpers")) continue;
    const std::string script = testing::page_check_script(check);
    ASSERT_FALSE(script.empty()) << check;
    EXPECT_EQ(script.rfind(whole_file(testing::window_checks_dir() / "prelude.js"), 0), 0u) << check;
    EXPECT_TRUE(script.ends_with(whole_file(file))) << check;
  }
  // The helpers a check names come between the prelude and the check.
  const std::string index = testing::page_check_script("index-live");
  const std::string helpers = whole_file(testing::window_checks_dir() / "index_helpers.js");
  EXPECT_NE(index.find(helpers), std::string::npos);
  EXPECT_EQ(testing::page_check_script("no-such-check"), "");

  testing::TempEnv env;
  testing::WindowRun missing;
  EXPECT_NONFATAL_FAILURE(missing = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=no-such-check"),
                          "no page check");
  EXPECT_TRUE(missing.result.is_discarded());
}

}  // namespace
}  // namespace zarvo
