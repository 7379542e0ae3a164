// The memory folder's files: the catalog and history layouts, the summary's
// lines, recreation of a deleted folder, and what a failed write leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "memory/memory_files.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

UserMemoryRecord memory(const std::string& id, const std::string& content, int64_t created,
                        std::optional<int64_t> updated = std::nullopt,
                        std::optional<std::string> status = std::nullopt) {
  UserMemoryRecord m;
  m.id = id;
  m.content = content;
  m.type = "note";
  m.created_at = created;
  m.updated_at = updated;
  m.status = std::move(status);
  return m;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kHeader = "# MEMORY.md\n\n自动生成时间：42\n\n## Active Memories";

TEST(MemoryMarkdown, Lines) {
  struct Case {
    const char* name;
    std::vector<UserMemoryRecord> memories;
    std::string body;
  };
  const std::string exact(220, 'x');
  std::string long_text;
  for (int i = 0; i < 221; ++i) long_text += "字";
  std::string cut;
  for (int i = 0; i < 219; ++i) cut += "字";
  const std::vector<Case> cases = {
      {"empty", {}, "\n- （暂无）"},
      {"only archived", {memory("a", "x", 1, std::nullopt, "archived")}, "\n- （暂无）"},
      {"newest first, ties in store order, createdAt when not updated",
       {memory("a", "a", 5), memory("b", "b", 1, 9), memory("c", "c", 5), memory("d", "d", 7, std::nullopt, "odd")},
       "\n- [note] b\n- [note] a\n- [note] c"},
      {"220 characters whole", {memory("a", exact, 1)}, "\n- [note] " + exact},
      {"221 characters cut", {memory("a", long_text, 1)}, "\n- [note] " + cut + "…"},
      {"white space only", {memory("a", " \u3000\n ", 1)}, "\n- [note] "},
      {"inner line breaks kept", {memory("a", "  one\ntwo  ", 1)}, "\n- [note] one\ntwo"},
  };
  for (const auto& c : cases) EXPECT_EQ(memory_markdown_text(c.memories, "42"), kHeader + c.body) << c.name;

  std::vector<UserMemoryRecord> many;
  for (int i = 0; i < 81; ++i) many.push_back(memory("m" + std::to_string(i), "c" + std::to_string(i), 100 + i));
  std::string text = memory_markdown_text(many, "42");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + 80);
  EXPECT_EQ(text.find("- [note] c0\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("- [note] c1"));
}

TEST(MemoryFiles, WritesTheThreeFilesAndRecreatesTheFolder) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto folder = memory_dir(*state);
  ASSERT_TRUE(folder.ok()) << folder.error();
  fs::remove_all(folder.value());

  UserMemoryRecord m = memory("m1", "我喜欢露营", 1);
  MemoryHistoryRecord h;
  h.id = "memory-history-1";
  h.memory_id = "m1";
  h.origin_id = "m1";
  h.action = "create";
  h.timestamp = 1;
  ASSERT_TRUE(write_memory_files(*state, {m}, {h}).ok());
  const std::string catalog = read_file(folder.value() / "catalog.json");
  EXPECT_TRUE(catalog.starts_with("{\n  \"memories\": [\n    {\n      \"archiveReason\": null,"));
  EXPECT_NE(catalog.find("\"content\": \"我喜欢露营\""), std::string::npos);
  EXPECT_TRUE(catalog.ends_with("\n  ]\n}"));
  const std::string history = read_file(folder.value() / "history.json");
  EXPECT_TRUE(history.starts_with("{\n  \"items\": [\n    {\n      \"action\": \"create\",\n      \"after\": null,"));
  const std::string markdown = read_file(folder.value() / "MEMORY.md");
  EXPECT_TRUE(markdown.starts_with("# MEMORY.md\n\n自动生成时间："));
  EXPECT_TRUE(markdown.ends_with("## Active Memories\n- [note] 我喜欢露营"));

  ASSERT_TRUE(write_memory_files(*state, {}, {}).ok());
  EXPECT_EQ(read_file(folder.value() / "catalog.json"), "{\n  \"memories\": []\n}");
  EXPECT_EQ(read_file(folder.value() / "history.json"), "{\n  \"items\": []\n}");
}

TEST(MemoryFiles, AFailedHistoryWriteKeepsTheNewCatalogAndTheOldSummary) {
  testing::TempEnv env;
  const fs::path folder = env.home() / "mem";
  ASSERT_TRUE(write_memory_files_in(folder, {}, {}).ok());
  const std::string old_summary = read_file(folder / "MEMORY.md");
  fs::remove(folder / "history.json");
  fs::create_directory(folder / "history.json");  // no file can replace a folder
  EXPECT_FALSE(write_memory_files_in(folder, {memory("m1", "kept", 1)}, {}).ok());
  EXPECT_NE(read_file(folder / "catalog.json").find("kept"), std::string::npos);
  EXPECT_EQ(read_file(folder / "MEMORY.md"), old_summary);
}

// The catalog and the history are written at once and the summary beside
// them: whichever long file fails, the change answers that failure, the
// summary stays the one before it, and no temporary file is left behind.
TEST(MemoryFiles, AFailedLongFileAnswersItsFailureAndLeavesNoTemporaryFile) {
  for (const char* blocked : {"catalog.json", "history.json"}) {
    SCOPED_TRACE(blocked);
    testing::TempEnv env;
    const fs::path folder = env.home() / "mem";
    ASSERT_TRUE(write_memory_files_in(folder, {}, {}).ok());
    const std::string old_summary = read_file(folder / "MEMORY.md");
    fs::remove(folder / blocked);
    fs::create_directory(folder / blocked);
    Status written = write_memory_files_in(folder, {memory("m1", "kept", 1)}, {});
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("directory"), std::string::npos) << written.error();
    EXPECT_EQ(read_file(folder / "MEMORY.md"), old_summary);
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace zarvo
