// Index builds that the program does not live to end, through `zarvo
// --headless`: an exit during a long build (a PDF whose text program never
// answers) ends promptly and kills that program, and a kill -9 during a
// folder's first indexing or during the write of the block search index
// leaves the run due: the next start builds it, and no stale copy of the
// block search file stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "app_state/app_store.h"
#include "knowledge_index/catalog_connection.h"
#include "support/headless_child.h"
#include "support/process_state.h"
#include "support/document_sources.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

class IndexRecoveryHeadless : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(env.app_data() / "zarvo-state.json", record_text(testing::initial_local_store()));
  }
  void TearDown() override {
    for (pid_t pid : text_program_pids()) ::kill(pid, SIGKILL);
  }
  fs::path workspace() const { return env.home() / ".zarvo" / "spaces" / "default"; }
  fs::path index_dir() const { return workspace() / ".zarvo" / "index"; }
  fs::path fake_bin() const { return env.root() / "fake-bin"; }
  // A pdftotext that never answers. It runs confined, where nothing it
  // could write reaches the test: it is found running by its command line.
  void install_silent_pdftotext() {
    const fs::path script = fake_bin() / "pdftotext";
    testing::write_file(script, "#!/bin/sh\nsleep 300\n");
    fs::permissions(script, fs::perms::owner_all);
    variables.set("PATH", fake_bin().string() + ":" + original_path);
  }
  // The real pdftotext again.
  void remove_silent_pdftotext() { variables.set("PATH", original_path); }
  // Every silent pdftotext seen running so far.
  std::vector<pid_t> text_program_pids() {
    const std::string started = "/bin/sh " + (fake_bin() / "pdftotext").string() + " ";
    for (const testing::ProcessCommandLine& process : testing::process_command_lines())
      if (process.line.rfind(started, 0) == 0 &&
          std::find(seen_pids.begin(), seen_pids.end(), process.pid) == seen_pids.end())
        seen_pids.push_back(process.pid);
    return seen_pids;
  }
  std::vector<pid_t> seen_pids;
  // A folder with a PDF the silent program reads and a note beside it.
  fs::path write_folder() {
    const fs::path folder = env.root() / "tracked";
    testing::write_file(folder / "a-slow.pdf", "%PDF-1.4 a document the text program never finishes\n");
    testing::write_file(folder / "good.md", "# 标题\n\nresumed words 正文。\n");
    return folder;
  }
  std::vector<std::string> column(const std::string& sql) const {
    std::vector<std::string> out;
    auto db = open_catalog_file(index_dir() / "knowledge_catalog.sqlite");
    if (!db.ok()) return out;
    auto stmt = prepare_statement(*db, sql);
    if (!stmt.ok()) return out;
    while (stmt->step().value_or(false)) out.push_back(stmt->is_null(0) ? "NULL" : stmt->text(0).value_or("?"));
    return out;
  }
  bool good_note_indexed() const {
    return !column("SELECT document_id FROM knowledge_canonical_documents WHERE relative_path = 'good.md'").empty();
  }
  // Asks for the status until `done` holds (about a minute at most).
  Json status_until(testing::HeadlessChild& child, int& id, const std::function<bool(const Json&)>& done) {
    Json status;
    for (int i = 0; i < 600; ++i) {
      status = testing::ask_channel(child, id++, "knowledge:get-index-status", Json::object()).reply["value"];
      if (status.is_object() && done(status)) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the status never came: " << status.dump();
    return status;
  }
  static bool idle_and_indexed(const Json& status) {
    return status["isBuilding"] == false && status["pendingCount"] == 0 && status["lastIndexedAt"].is_string();
  }
  // Starts the program with the silent pdftotext, registers the folder once
  // the start-up's own run is over, then waits until the silent program runs.
  void register_and_wait_for_the_text_program(testing::HeadlessChild& child) {
    install_silent_pdftotext();
    const fs::path folder = write_folder();
    child = testing::start_headless(ZARVO_PROGRAM);
    int id = 1;
    status_until(child, id, idle_and_indexed);
    auto added = testing::ask_channel(child, id++, "knowledge:ingest-document-source",
                                      Json{{"kind", "tracked-folder"}, {"rootPath", folder.string()}});
    ASSERT_EQ(added.reply["ok"], true) << added.reply;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (text_program_pids().empty() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(text_program_pids().empty()) << "the text program never started";
  }
  // The next start: the run is due again and indexes the note.
  void restart_and_expect_the_note_indexed() {
    testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
    int id = 1;
    Json status = status_until(child, id, [&](const Json& s) { return idle_and_indexed(s) && good_note_indexed(); });
    EXPECT_TRUE(good_note_indexed()) << status.dump();
    EXPECT_EQ(testing::finish_headless(child).exit_code, 0);
    EXPECT_FALSE(fs::exists(index_dir() / "index_runs_due.json"));
  }
  static void kill_hard(testing::HeadlessChild& child) {
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
    ::close(child.in);
    ::close(child.out);
  }

  testing::TempEnv env;
  testing::ScopedVariables variables;
  const std::string original_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
};

// The end of input during a build that waits on a child: the program exits
// (a hang check of 30 s, no timing asserted), the child is killed, and the
// next start indexes the folder.
TEST_F(IndexRecoveryHeadless, AnExitDuringALongBuildEndsAndTheRunIsDueAtTheNextStart) {
  testing::HeadlessChild child;
  register_and_wait_for_the_text_program(child);
  ASSERT_FALSE(HasFatalFailure());

  auto finished = std::async(std::launch::async, [&] { return testing::finish_headless(child); });
  if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the program did not exit during the index build";
    ::kill(child.pid, SIGKILL);
  }
  EXPECT_EQ(finished.get().exit_code, 0);
  for (pid_t pid : text_program_pids()) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (::kill(pid, 0) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(::kill(pid, 0), 0) << "the text program " << pid << " outlived the exit";
  }
  EXPECT_FALSE(good_note_indexed());

  remove_silent_pdftotext();
  restart_and_expect_the_note_indexed();
}

// kill -9 during a folder's first indexing (its item already listed): the
// next start indexes it, where it would otherwise stay unindexed with an
// idle status.
TEST_F(IndexRecoveryHeadless, AKillDuringAFoldersFirstIndexingIsHealedAtTheNextStart) {
  testing::HeadlessChild child;
  register_and_wait_for_the_text_program(child);
  ASSERT_FALSE(HasFatalFailure());
  kill_hard(child);
  for (pid_t pid : text_program_pids()) ::kill(pid, SIGKILL);
  ASSERT_EQ(column("SELECT item_id FROM knowledge_items").size(), 1u);
  EXPECT_FALSE(good_note_indexed());

  remove_silent_pdftotext();
  restart_and_expect_the_note_indexed();
}

// kill -9 while a run writes the block search index beside the catalog: the
// next start removes the copy being written and the run is due again, so the
// search index ends up holding the catalog's blocks.
TEST_F(IndexRecoveryHeadless, AKillDuringTheSearchIndexWriteLeavesNoCopyAndTheIndexFollowsTheCatalog) {
  const fs::path folder = env.root() / "large";
  for (int file = 0; file < 24; ++file) {
    std::string text = "# 文件 " + std::to_string(file) + "\n\n";
    for (int line = 0; text.size() < (1u << 20); ++line)
      text += "line " + std::to_string(line) + " of file " + std::to_string(file) + " with words w" +
              std::to_string(line * 31 + file) + " and more words to index\n";
    testing::write_file(folder / ("part-" + std::to_string(file) + ".md"), text);
  }
  testing::write_file(workspace() / "knowledge" / "docs" / "sources.json",
                      Json{{"sources", Json::array({{{"id", "large"},
                                                     {"name", "Large"},
                                                     {"rootPath", folder.string()},
                                                     {"updatedAt", "10"},
                                                     {"createdAt", "1"},
                                                     {"kind", "folder"}}})}}
                          .dump());
  testing::seal_registered_sources(workspace() / "knowledge");
  const fs::path search_folder = index_dir() / "block_search";
  auto copies = [&] {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(search_folder, ec))
      if (entry.path().filename().string().starts_with("blocks.sqlite.new-")) found.push_back(entry.path());
    return found;
  };

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (copies().empty() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill_hard(child);
  ASSERT_FALSE(copies().empty()) << "the block search index was never being written";

  testing::HeadlessChild again = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  status_until(again, id, [&](const Json& s) { return idle_and_indexed(s) && copies().empty(); });
  EXPECT_TRUE(copies().empty());
  const std::vector<std::string> catalog_blocks =
      column("SELECT CAST(COUNT(*) AS TEXT) FROM knowledge_document_blocks");
  ASSERT_EQ(catalog_blocks.size(), 1u);
  EXPECT_NE(catalog_blocks[0], "0");
  {
    SqliteConnection db = open_catalog_file(search_folder / "blocks.sqlite").value();
    EXPECT_EQ(std::to_string(query_count(db, "SELECT COUNT(*) FROM block_ids").value_or(-1)), catalog_blocks[0]);
  }
  EXPECT_EQ(testing::finish_headless(again).exit_code, 0);
}

}  // namespace
}  // namespace zarvo
