// Every folder of a confined run's view is bound from the descriptor it was
// opened at (bubblewrap's "--bind-fd" and "--ro-bind-fd"), never by a path
// bubblewrap looks up again, where the agent's commands may have put a link
// since the folder was judged. This check walks src/ and fails on a bind by
// path ("--bind", "--ro-bind", "--dev-bind", their "-try" forms) and on a
// "--chdir" outside the rows below: the system folders no confined run
// writes, each with its reason, the empty device, and the run's start in
// the folder as it was bound.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "layers/source_text.h"

namespace zarvo {
namespace {

using testing::source_files;
using testing::SourceFile;
using testing::without_comments;

// The folders bound by name, read-only: the system's own, which a confined
// run reads and never writes (nor can it make a link in their place).
const std::map<std::string, std::string> kSystemFolders = {
    {"/usr", "the system's programs and libraries, owned by root"},
    {"/bin", "programs, owned by root (or a link into /usr)"},
    {"/sbin", "programs, owned by root (or a link into /usr)"},
    {"/lib", "libraries, owned by root (or a link into /usr)"},
    {"/lib32", "libraries, owned by root (or a link into /usr)"},
    {"/lib64", "the loader, owned by root (or a link into /usr)"},
    {"/libx32", "libraries, owned by root (or a link into /usr)"},
    {"/etc", "the system's configuration, owned by root"},
    {"/opt", "programs installed for every user, owned by root"},
};

// A path word allowed after a bind or "--chdir": the file, the option and
// the operand as the code writes it, and why no run's link can stand there.
struct Row {
  std::string file;
  std::string option;
  std::string operand;
  std::string why;
};

const std::vector<Row> kRows = {
    {"helpers/sandboxed_child.cpp", "--ro-bind", "folder",
     "one of kSystemFolders, each with its reason above; a link there is made a link instead"},
    {"helpers/sandboxed_child.cpp", "--dev-bind", "\"/dev/null\"",
     "the empty device over a lock file of the app's, nothing of a folder"},
    {"helpers/sandboxed_child.cpp", "--chdir", "bound_cwd",
     "the path the working folder was bound at from its descriptor, or the view's own /tmp"},
};

struct Found {
  std::string option;
  std::string operand;
};

// Each bind by path and each "--chdir" in the code, with the operand after it.
std::vector<Found> path_words(const std::string& code) {
  static const std::regex form(R"re("(--(?:ro-|dev-)?bind(?:-try)?|--chdir)"(?:\s*,\s*([^,}\)]+))?)re");
  std::vector<Found> out;
  for (auto it = std::sregex_iterator(code.begin(), code.end(), form); it != std::sregex_iterator(); ++it) {
    std::string operand = (*it)[2].matched ? (*it)[2].str() : "(no operand beside it)";
    while (!operand.empty() && std::isspace(static_cast<unsigned char>(operand.back()))) operand.pop_back();
    out.push_back({(*it)[1].str(), operand});
  }
  // An option spelled inside a longer text ("--bind " + path).
  static const std::regex joined(R"re("[^"]*--(?:ro-|dev-)?bind(?:-try)?[ =][^"]*")re");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), joined); it != std::sregex_iterator(); ++it)
    out.push_back({"--bind", (*it)[0].str()});
  return out;
}

bool allowed(const std::string& file, const Found& found) {
  for (const Row& row : kRows)
    if (row.file == file && row.option == found.option && row.operand == found.operand) return true;
  return false;
}

TEST(ViewBinds, NoFolderOfAViewIsBoundByAPath) {
  const std::vector<SourceFile> files = source_files();
  ASSERT_GT(files.size(), 100u) << testing::source_root();
  std::set<std::string> rows_seen;
  for (const SourceFile& file : files)
    for (const Found& found : path_words(file.code)) {
      EXPECT_TRUE(allowed(file.relative, found))
          << file.relative << " binds by a path (" << found.option << " " << found.operand
          << "): open the folder beneath its held root (sandbox_view_folders.h) and bind the descriptor";
      rows_seen.insert(file.relative + " " + found.option + " " + found.operand);
    }
  for (const Row& row : kRows) {
    EXPECT_FALSE(row.why.empty());
    EXPECT_TRUE(rows_seen.count(row.file + " " + row.option + " " + row.operand))
        << row.file << " " << row.option << " " << row.operand << " is found no more: remove its row";
  }
}

// The folders bound by name are the system's, each with its reason here.
TEST(ViewBinds, TheSystemFoldersBoundByNameAreTheseRows) {
  for (const SourceFile& file : source_files()) {
    if (file.relative != "helpers/sandboxed_child.cpp") continue;
    std::smatch list;
    ASSERT_TRUE(std::regex_search(file.code, list, std::regex(R"(kSystemFolders\[\]\s*=\s*\{([^}]*)\})")));
    const std::string names = list[1].str();
    std::set<std::string> found;
    static const std::regex name("\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(names.begin(), names.end(), name); it != std::sregex_iterator(); ++it)
      found.insert((*it)[1].str());
    std::set<std::string> rows;
    for (const auto& [folder, why] : kSystemFolders) {
      EXPECT_FALSE(why.empty()) << folder;
      rows.insert(folder);
    }
    EXPECT_EQ(found, rows) << "a system folder bound by name needs its row and reason here";
    // The one bind by name takes its operand from that list alone.
    EXPECT_NE(file.code.find("for (const char* folder : kSystemFolders)"), std::string::npos);
    return;
  }
  FAIL() << "helpers/sandboxed_child.cpp not found";
}

// The check sees each form it bans and passes the descriptor's binds.
TEST(ViewBinds, TheCheckFindsEachForm) {
  const std::string file = "helpers/sandboxed_child.cpp";
  for (const char* code :
       {R"(out.insert(out.end(), {"--bind", path, path});)", R"(out.insert(out.end(), {"--ro-bind", *real, *real});)",
        R"(out.insert(out.end(), {"--chdir", cwd, "--"});)",
        R"(words.push_back("--ro-bind-try"); words.push_back(folder);)", R"({"--dev-bind", source, place})",
        R"(args.push_back("--bind " + path);)"}) {
    const std::vector<Found> found = path_words(without_comments(code));
    ASSERT_FALSE(found.empty()) << code;
    bool any_refused = false;
    for (const Found& one : found) any_refused = any_refused || !allowed(file, one);
    EXPECT_TRUE(any_refused) << code;
  }
  for (const char* code : {R"(line.words.insert(line.words.end(), {"--bind-fd", number, path});)",
                           R"(// {"--bind", path, path}
int x;)",
                           R"(out.insert(out.end(), {"--ro-bind", folder, folder});)",
                           R"(out.insert(out.end(), {"--chdir", bound_cwd, "--"});)"})
    for (const Found& one : path_words(without_comments(code))) EXPECT_TRUE(allowed(file, one)) << code;
}

}  // namespace
}  // namespace zarvo
