// Workspace tool paths on real folders: the three roots, links that lead
// out of a root on read and on write, the package name prefixes, the
// working directory that only counts inside the workspace, and the shared
// count argument, listing and Read-on-folder answer.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "records/chat_records.h"
#include "session/workspace_tool_paths.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

class WorkspaceToolPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    auto r = workspace_root(*state);
    ASSERT_TRUE(r.ok()) << r.error();
    root = fs::canonical(r.value());
    outside = env.root() / "outside";
    fs::create_directories(outside);
    write_file(outside / "secret.txt", "s");
  }

  void add_session(const std::string& id, Json metadata) {
    ChatSessionRecord s;
    s.id = id;
    s.title = "t";
    s.metadata = std::move(metadata);
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_list<ChatSessionRecord>(store).push_back(s);
      return false;
    }));
  }

  Result<fs::path> resolve(const std::string& text, const std::optional<std::string>& session = std::nullopt,
                           const std::vector<fs::path>& builtin = {}) {
    return resolve_workspace_tool_path_among(*state, session, text, builtin);
  }

  std::string error_of(const std::string& text, const std::optional<std::string>& session = std::nullopt) {
    auto r = resolve(text, session);
    return r.ok() ? "ok: " + r.value().string() : r.error();
  }

  TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root, outside;
};

TEST_F(WorkspaceToolPaths, SpaceRootCases) {
  write_file(root / "notes" / "a.md", "a");
  fs::create_directories(root.parent_path() / (root.filename().string() + "-sibling"));
  write_file(root.parent_path() / (root.filename().string() + "-sibling") / "x.md", "x");

  EXPECT_EQ(error_of("   "), "path is required");
  EXPECT_EQ(resolve(".").value(), root);
  EXPECT_EQ(resolve(" notes/a.md ").value(), root / "notes" / "a.md");
  EXPECT_EQ(resolve((root / "notes" / "a.md").string()).value(), root / "notes" / "a.md");
  EXPECT_EQ(resolve("notes/new.md").value(), root / "notes" / "new.md");
  EXPECT_EQ(resolve("fresh/dir/new.md").value(), root / "fresh" / "dir" / "new.md");

  const char* outside_texts[] = {"../outside/secret.txt", "/etc/passwd", "fresh/../../x.md"};
  for (const char* text : outside_texts) EXPECT_EQ(error_of(text), "path is outside currentSpaceRoot") << text;
  const std::string sibling = "../" + root.filename().string() + "-sibling/x.md";
  EXPECT_EQ(error_of(sibling), "path is outside currentSpaceRoot");
  EXPECT_EQ(error_of(root.string() + "-sibling/x.md"), "path is outside currentSpaceRoot");
}

TEST_F(WorkspaceToolPaths, LinksOutOfTheRootAreRefusedOnReadAndWrite) {
  fs::create_directory_symlink(outside, root / "link");
  EXPECT_EQ(error_of("link/secret.txt"), "path is outside currentSpaceRoot");  // read: the target exists
  EXPECT_EQ(error_of("link/new.txt"), "path is outside currentSpaceRoot");     // write: it does not yet
  EXPECT_EQ(error_of("link/deeper/new.txt"), "path is outside currentSpaceRoot");
  fs::create_directories(root / "inner");
  fs::create_directory_symlink(root / "inner", root / "inlink");
  EXPECT_EQ(resolve("inlink/new.txt").value(), root / "inner" / "new.txt");
}

TEST_F(WorkspaceToolPaths, PackageRootFromTheSessionsWorkingDirectory) {
  const fs::path demo = root / "themes" / "Demo";
  write_file(demo / "a.json", "{}");
  add_session("s1", Json{{"workingDirectory", " " + demo.string() + " "}});
  for (const char* text : {"themes/Demo/a.json", "Demo/a.json", "a.json", "themes\\Demo\\a.json"})
    EXPECT_EQ(resolve(text, "s1").value(), demo / "a.json") << text;
  EXPECT_EQ(resolve("demo/a.json", "s1").value(), demo / "demo" / "a.json");
  EXPECT_EQ(resolve("builtin-skills/x/SKILL.md", "s1", {outside}).value(), demo / "builtin-skills" / "x" / "SKILL.md");
  EXPECT_EQ(error_of("../../notes.md", "s1"), "path is outside currentPackageRoot");
  EXPECT_EQ(error_of((outside / "secret.txt").string(), "s1"), "path is outside currentPackageRoot");
}

TEST_F(WorkspaceToolPaths, WorkingDirectoriesThatDoNotCount) {
  write_file(root / "a.json", "{}");
  add_session("missing", Json{{"workingDirectory", (root / "gone").string()}});
  add_session("disk", Json{{"workingDirectory", "/"}});
  add_session("outside", Json{{"workingDirectory", outside.string()}});
  add_session("number", Json{{"workingDirectory", 5}});
  for (const char* id : {"missing", "disk", "outside", "number", "unknown"}) {
    auto dir = session_working_directory(*state, id);
    ASSERT_TRUE(dir.ok());
    EXPECT_FALSE(dir.value().has_value()) << id;
    EXPECT_EQ(resolve("a.json", std::string(id)).value(), root / "a.json") << id;
    EXPECT_EQ(error_of("/etc/passwd", std::string(id)), "path is outside currentSpaceRoot") << id;
  }
}

TEST_F(WorkspaceToolPaths, BuiltinSkillsCandidates) {
  const fs::path first = env.root() / "res1" / "builtin-skills";
  const fs::path second = env.root() / "res2" / "builtin-skills";
  fs::create_directories(first);
  write_file(second / "a" / "SKILL.md", "skill");
  const std::vector<fs::path> both{first, second};
  EXPECT_EQ(resolve("builtin-skills/a/SKILL.md", std::nullopt, both).value(), fs::canonical(second / "a" / "SKILL.md"));
  EXPECT_EQ(resolve("builtin-skills\\a\\SKILL.md", std::nullopt, both).value(),
            fs::canonical(second / "a" / "SKILL.md"));
  EXPECT_EQ(resolve("builtin-skills/", std::nullopt, both).value(), fs::canonical(first));
  EXPECT_EQ(resolve("builtin-skills/new.md", std::nullopt, both).value(), fs::canonical(first) / "new.md");
  EXPECT_EQ(resolve("builtin-skills", std::nullopt, both).value(), root / "builtin-skills");
  EXPECT_EQ(resolve("Builtin-skills/a", std::nullopt, both).value(), root / "Builtin-skills" / "a");
  auto up = resolve("builtin-skills/../../outside/secret.txt", std::nullopt, both);
  ASSERT_FALSE(up.ok());
  EXPECT_EQ(up.error(), "path is outside builtin-skills");
}

TEST(ToolArgLimit, CountsOnlyPlainNonNegativeIntegers) {
  struct Case {
    const char* args;
    uint64_t expected;
  };
  const Case cases[] = {
      {R"({"limit":0})", 1},     {R"({"limit":7})", 7},     {R"({"limit":500})", 50}, {R"({"limit":-3})", 20},
      {R"({"limit":20.0})", 20}, {R"({"limit":2e1})", 20},  {R"({"limit":"7"})", 20}, {R"({})", 20},
      {R"({"limit":null})", 20}, {R"({"limit":12.5})", 20}, {R"({"limit":50})", 50},
  };
  for (const auto& c : cases) EXPECT_EQ(tool_arg_limit(Json::parse(c.args), "limit", 20, 50), c.expected) << c.args;
  EXPECT_EQ(tool_arg_limit(Json::array(), "limit", 20, 50), 20u);
}

TEST(ParentTraversal, OnlyWholeDotDotComponents) {
  for (const char* ok : {"a/b", "./a", "a..b/c", "..a/b", "a/.../b"})
    EXPECT_TRUE(reject_parent_traversal(ok).ok()) << ok;
  for (const char* bad : {"..", "../a", "a/../b", "a/..", "/x/../y"}) {
    auto s = reject_parent_traversal(bad);
    ASSERT_FALSE(s.ok()) << bad;
    EXPECT_EQ(s.error(), "parent directory traversal is not allowed");
  }
}

// The folder at `dir` held as the tools hold it, by its real path.
HeldFolder held(const fs::path& dir) {
  auto folder = HeldFolder::open_real(fs::weakly_canonical(dir));
  EXPECT_TRUE(folder.ok()) << folder.error();
  return folder.ok() ? std::move(*folder) : HeldFolder();
}

TEST(DirectoryListing, SortedByNameBytesBeforeTheLimit) {
  TempEnv env;
  const fs::path dir = env.root() / "many";
  for (int i = 59; i >= 0; --i) write_file(dir / ("f" + std::to_string(i)), "");
  fs::create_directories(dir / "B");
  fs::create_directories(dir / "a");
  // A link in the folder is listed as the link itself, never followed to
  // say what it leads to.
  fs::create_directory_symlink(env.home(), dir / "A");
  auto listed = list_directory_entries(held(dir), 50);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), 50u);
  EXPECT_EQ(listed.value()[0],
            (Json{{"kind", "link"}, {"name", "A"}, {"path", (fs::weakly_canonical(dir) / "A").string()}}));
  listed.value().erase(listed.value().begin());
  EXPECT_EQ(listed.value()[0],
            (Json{{"kind", "dir"}, {"name", "B"}, {"path", (fs::weakly_canonical(dir) / "B").string()}}));
  EXPECT_EQ(listed.value()[1]["name"], "a");
  EXPECT_EQ(listed.value()[2]["name"], "f0");
  EXPECT_EQ(listed.value()[3]["name"], "f1");
  EXPECT_EQ(listed.value()[4]["name"], "f10");
  EXPECT_EQ(listed.value()[2]["kind"], "file");
}

TEST(DirectoryListing, ReadOnAFolder) {
  TempEnv env;
  const fs::path empty = env.root() / "empty";
  fs::create_directories(empty);
  auto answer = read_directory_answer(held(empty), 20);
  ASSERT_TRUE(answer.ok());
  const std::string path = fs::weakly_canonical(empty).string();
  EXPECT_EQ(answer.value()["content"],
            "This path is a directory, not a readable file. Use List(path=\"" + path +
                "\") to inspect it, then call Read(path=\"<one concrete file path>\"). For knowledge material "
                "folders, start with meta.json and the main transcript/content file when present.\n\nEntries:\n(empty)");
  EXPECT_EQ(answer.value()["entries"], Json::array());
  EXPECT_EQ(answer.value()["isDirectory"], true);
  EXPECT_EQ(answer.value()["kind"], "directory");
  EXPECT_EQ(answer.value()["path"], path);
  EXPECT_EQ(answer.value()["message"],
            "Read received a directory path. Choose a concrete file from entries and call Read again.");
  EXPECT_EQ(answer.value()["nextAction"],
            "Read one concrete file path, such as meta.json or the transcript/content file.");

  write_file(empty / "meta.json", "{}");
  fs::create_directories(empty / "parts");
  auto listed = read_directory_answer(held(empty), 20);
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE(listed.value()["content"].get<std::string>().ends_with("Entries:\n- meta.json (file)\n- parts (dir)"));
  EXPECT_FALSE(read_directory_answer(HeldFolder(), 5).ok());
}

}  // namespace
}  // namespace zarvo
