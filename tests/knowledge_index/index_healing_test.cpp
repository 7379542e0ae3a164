// The knowledge index's files are derived, so they heal: a catalog or a
// block search file that cannot be used (garbage, cut short, a header only, a
// folder, a named pipe) is set aside as ".corrupt-<ms>" and built again, the
// channels answering meanwhile; a link in place of one is someone else's, left
// where it is and refused, never followed or moved; builds noted as begun and
// never ended are due again at the next start; a stale new copy of the block
// search file goes at start; and a rebuild whose step fails says so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "commands/ipc.h"
#include "knowledge_index/block_search_index.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/interrupted_index_runs.h"
#include "knowledge_index/schema.h"
#include "memory/memory_index.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The bytes of a real catalog of several pages, its log folded in.
std::string real_catalog_bytes(const fs::path& folder) {
  const fs::path file = folder / "real.sqlite";
  EXPECT_TRUE(ensure_knowledge_catalog_file(HeldFolder::open_real(fs::canonical(folder)).value(), "real.sqlite").ok());
  {
    SqliteConnection db = open_catalog_file(file).value();
    std::string sql = "BEGIN;";
    for (int i = 0; i < 300; ++i)
      sql += "INSERT INTO knowledge_items (item_id, workspace_id, kind, title, preview_text) VALUES ('item-" +
             std::to_string(i) + "', 'w', 'document-source', 'title', '" + std::string(200, 'p') + "');";
    sql += "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);";
    EXPECT_TRUE(db.exec(sql.c_str()).ok());
  }
  return testing::read_file(file);
}

// The entries beside `file` that it was moved aside as.
std::vector<fs::path> set_aside_copies(const fs::path& file) {
  std::vector<fs::path> copies;
  const std::string prefix = file.filename().string() + ".corrupt-";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && !name.ends_with("-wal")) copies.push_back(entry.path());
  }
  return copies;
}

DocumentBlockRecord block(const std::string& id, const std::string& text) {
  DocumentBlockRecord b;
  b.block_id = id;
  b.document_id = id.substr(0, id.find('#'));
  b.source_id = "docs";
  b.root_path = "/r";
  b.relative_path = "a.md";
  b.absolute_path = "/r/a.md";
  b.text = text;
  b.normalized_text = normalize_search_text(text);
  b.semantic_vector_json = "[]";
  return b;
}

struct Damage {
  const char* name;
  std::function<void(const fs::path& file, const std::string& real)> apply;
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> kinds = {
      {"garbage", [](const fs::path& file, const std::string&) { write_bytes(file, std::string(8192, 'g')); }},
      {"half written",
       [](const fs::path& file, const std::string& real) { write_bytes(file, real.substr(0, real.size() / 2)); }},
      {"header only", [](const fs::path& file, const std::string& real) { write_bytes(file, real.substr(0, 100)); }},
      {"folder",
       [](const fs::path& file, const std::string&) {
         fs::create_directories(file);
         write_bytes(file / "inside.txt", "kept");
       }},
      {"named pipe", [](const fs::path& file, const std::string&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
  };
  return kinds;
}

class IndexHealing : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  fs::path index_dir() { return knowledge_index_root(*state).value(); }
  void settle() { state->detached_work.wait_idle(); }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

// Each kind of damage to the catalog: the listing, the page and the status
// answer (from a new catalog), the old file lies beside it, and the index is
// built again.
TEST(IndexHealingCatalog, EveryKindOfDamageIsSetAsideAndBuiltAgain) {
  testing::TempEnv scratch;
  const std::string real = real_catalog_bytes(scratch.root());
  ASSERT_GT(real.size(), 16u * 4096u);
  // One case at a time: a failed assertion ends its case, not the table.
  auto check = [&](const Damage& damage) {
    SCOPED_TRACE(damage.name);
    testing::TempEnv env;
    std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
    const fs::path index = knowledge_index_root(*state).value();
    fs::create_directories(index);
    const fs::path file = index / kKnowledgeCatalogFileName;
    damage.apply(file, real);

    auto status = ipc_invoke(*state, "knowledge:get-index-status", nullptr);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status.value()["indexedCount"], 0);
    // The rebuild shows: due, running or already done.
    EXPECT_TRUE(status.value()["pendingCount"] == 1 || status.value()["isBuilding"] == true ||
                status.value()["lastIndexedAt"].is_string())
        << status.value().dump();
    auto listed = ipc_invoke(*state, "knowledge:docs:list", nullptr);
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(listed.value(), Json::array());
    auto page = ipc_invoke(*state, "knowledge:list-page", Json{{"limit", 5}});
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(set_aside_copies(file).size(), 1u);
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));

    state->detached_work.wait_idle();
    auto after = ipc_invoke(*state, "knowledge:get-index-status", nullptr);
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_TRUE(after.value()["lastIndexedAt"].is_string()) << after.value().dump();
    EXPECT_EQ(after.value()["lastError"], Json());
    EXPECT_EQ(after.value()["pendingCount"], 0);
  };
  for (const Damage& damage : damages()) check(damage);
}

// A link in place of the catalog or of the block search file (to a device,
// to a file of the person's, to nothing): the channels that would write
// there answer the refusal naming it, and the link and what it leads to stay
// as they were. A link planted after the file was known is refused too.
TEST(IndexHealingCatalog, ALinkInPlaceOfAnIndexFileIsRefusedAndLeft) {
  struct Place {
    const char* name;
    fs::path inner;  // beneath the index folder
  };
  const Place places[] = {{"catalog", kKnowledgeCatalogFileName},
                          {"block search file", fs::path(kBlockSearchFolderName) / kBlockSearchFileName}};
  for (const Place& place : places)
    for (const char* target : {"device", "person's file", "nothing", "planted after"}) {
      SCOPED_TRACE(std::string(place.name) + ", link to " + target);
      testing::TempEnv env;
      std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
      const fs::path index = knowledge_index_root(*state).value();
      const fs::path own = env.home() / "Private" / "mark.txt";
      fs::create_directories(own.parent_path());
      write_bytes(own, "the person's own file");
      const std::string planted = target == std::string("device")    ? "/dev/zero"
                                  : target == std::string("nothing") ? (env.home() / "gone.sqlite").string()
                                                                     : own.string();
      if (target == std::string("planted after")) {
        ASSERT_TRUE(replace_all_document_blocks(*state, {block("docs:a.md#0", "alpha")}).ok());
        ASSERT_EQ(search_block_index(*state, "docs", "alpha", 5).value().size(), 1u);
        fs::remove(index / place.inner);
      }
      fs::create_directories((index / place.inner).parent_path());
      fs::create_symlink(planted, index / place.inner);

      Status wrote = write_block_search_index(*state, {block("docs:a.md#0", "alpha")});
      ASSERT_FALSE(wrote.ok());
      EXPECT_NE(wrote.error().find("是一个链接"), std::string::npos) << wrote.error();
      if (place.inner == kKnowledgeCatalogFileName) {
        auto status = ipc_invoke(*state, "knowledge:get-index-status", nullptr);
        ASSERT_FALSE(status.ok()) << status.value().dump();
        EXPECT_NE(status.error().find("是一个链接"), std::string::npos) << status.error();
      } else {
        auto searched = search_block_index(*state, "docs", "alpha", 5);
        ASSERT_FALSE(searched.ok());
        EXPECT_NE(searched.error().find("是一个链接"), std::string::npos) << searched.error();
      }
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(index / place.inner)));
      EXPECT_EQ(fs::read_symlink(index / place.inner), fs::path(planted));
      EXPECT_TRUE(set_aside_copies(index / place.inner).empty());
      EXPECT_EQ(testing::read_file(own), "the person's own file");
      EXPECT_FALSE(fs::exists(env.home() / "gone.sqlite"));
      state->detached_work.wait_idle();
    }
}

// A link in place of the block search folder, or of the notes of builds
// begun: the rewrite and the note are refused with the reason, and the
// person's folder and file stay as they were.
TEST_F(IndexHealing, ALinkInPlaceOfTheSearchFolderOrTheRunNotesIsRefusedAndLeft) {
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  const fs::path person = env.home() / "Private";
  fs::create_directories(person);
  write_bytes(person / "mark.txt", "the person's own file");
  const fs::path folder = index_dir() / kBlockSearchFolderName;
  const fs::path notes = index_dir() / kIndexRunsDueFileName;
  fs::create_directory_symlink(person, folder);
  fs::create_symlink(person / "mark.txt", notes);

  Status wrote = write_block_search_index(*state, {block("docs:a.md#0", "alpha")});
  ASSERT_FALSE(wrote.ok());
  EXPECT_NE(wrote.error().find("是一个链接"), std::string::npos) << wrote.error();
  auto searched = search_block_index(*state, "docs", "alpha", 5);
  ASSERT_FALSE(searched.ok());
  EXPECT_NE(searched.error().find("是一个链接"), std::string::npos) << searched.error();
  Status noted = note_index_run_begun(*state, {KnowledgeIndexJobKind::fts_rebuild, std::nullopt});
  ASSERT_FALSE(noted.ok());
  EXPECT_NE(noted.error().find("是一个链接"), std::string::npos) << noted.error();

  std::vector<std::string> held;
  for (const auto& entry : fs::directory_iterator(person)) held.push_back(entry.path().filename().string());
  EXPECT_EQ(held, std::vector<std::string>{"mark.txt"});
  EXPECT_EQ(testing::read_file(person / "mark.txt"), "the person's own file");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(notes)));
  settle();
}

// The same file damaged in place while the program knows it: the next
// operation sets it aside as well.
TEST_F(IndexHealing, ACatalogDamagedWhileKnownIsSetAsideAtItsNextUse) {
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  const fs::path file = index_dir() / kKnowledgeCatalogFileName;
  {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(0);
    out << std::string(4096, 'x');
  }
  fs::remove(fs::path(file.string() + "-wal"));
  fs::remove(fs::path(file.string() + "-shm"));
  auto listed = ipc_invoke(*state, "knowledge:docs:list", nullptr);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(set_aside_copies(file).size(), 1u);
  settle();
}

// The block search file garbled or replaced by a pipe: the search answers
// (nothing) at once, the file is set aside and built again from the catalog,
// and the next search finds the block.
TEST_F(IndexHealing, ADamagedBlockSearchFileIsBuiltAgainFromTheCatalog) {
  ASSERT_TRUE(replace_all_document_blocks(*state, {block("docs:a.md#0", "alpha breach of contract")}).ok());
  const fs::path live = index_dir() / kBlockSearchFolderName / kBlockSearchFileName;
  ASSERT_EQ(search_block_index(*state, "docs", "breach", 5).value().size(), 1u);
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"garbage", [&] { write_bytes(live, std::string(8192, 'g')); }},
      {"named pipe",
       [&] {
         fs::remove(live);
         ASSERT_EQ(::mkfifo(live.c_str(), 0600), 0);
       }},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    for (const fs::path& copy : set_aside_copies(live)) fs::remove_all(copy);
    damage();
    auto first = search_block_index(*state, "docs", "breach", 5);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(set_aside_copies(live).size(), 1u);
    settle();
    auto again = search_block_index(*state, "docs", "breach", 5);
    ASSERT_TRUE(again.ok()) << again.error();
    ASSERT_EQ(again.value().size(), 1u);
    EXPECT_EQ(again.value()[0].block_id, "docs:a.md#0");
  }
}

// At start: new copies of killed runs go (a dead process's, this pid's), a
// running process's stays; an index that holds fewer blocks than the catalog
// is built again.
TEST_F(IndexHealing, StartRemovesStaleCopiesAndRebuildsAShortSearchIndex) {
  ASSERT_TRUE(replace_all_document_blocks(*state, {block("docs:a.md#0", "alpha"), block("docs:a.md#1", "beta")}).ok());
  const fs::path folder = index_dir() / kBlockSearchFolderName;
  ASSERT_TRUE(write_block_search_index(*state, {block("docs:a.md#0", "alpha")}).ok());
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const fs::path dead = folder / ("blocks.sqlite.new-" + std::to_string(gone));
  const fs::path own = folder / ("blocks.sqlite.new-" + std::to_string(::getpid()));
  const fs::path running = folder / ("blocks.sqlite.new-" + std::to_string(::getppid()));
  // A full run's own copies ("-run<n>"), and names that only look like one.
  const fs::path dead_run = folder / ("blocks.sqlite.new-" + std::to_string(gone) + "-run3");
  const fs::path running_run = folder / ("blocks.sqlite.new-" + std::to_string(::getppid()) + "-run1");
  const fs::path not_a_run = folder / ("blocks.sqlite.new-" + std::to_string(gone) + "-runx");
  for (const fs::path& copy : {dead, own, running, dead_run, running_run, not_a_run})
    write_bytes(copy, std::string(4096, 'n'));

  ASSERT_TRUE(recover_knowledge_index_at_start(*state).ok());
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_FALSE(fs::exists(dead_run));
  EXPECT_TRUE(fs::exists(running_run));
  EXPECT_TRUE(fs::exists(not_a_run));
  settle();
  EXPECT_EQ(search_block_index(*state, "docs", "beta", 5).value().size(), 1u);
}

// A build noted as begun and never ended is marked again at start, runs, and
// its note goes when it ends.
TEST_F(IndexHealing, ABuildBegunAndNeverEndedIsDueAtTheNextStart) {
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  const KnowledgeIndexJob job{KnowledgeIndexJobKind::fts_rebuild, std::string("docs")};
  ASSERT_TRUE(note_index_run_begun(*state, job).ok());
  ASSERT_TRUE(note_index_run_begun(*state, job).ok());  // noted once
  ASSERT_TRUE(note_index_run_begun(*state, {KnowledgeIndexJobKind::full_rebuild, std::nullopt}).ok());
  ASSERT_EQ(interrupted_index_runs(*state).value().size(), 2u);
  ASSERT_TRUE(note_index_run_ended(*state, {KnowledgeIndexJobKind::full_rebuild, std::nullopt}).ok());
  const auto noted = interrupted_index_runs(*state).value();
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].kind, KnowledgeIndexJobKind::fts_rebuild);
  EXPECT_EQ(noted[0].source_id, std::optional<std::string>("docs"));

  ASSERT_TRUE(recover_knowledge_index_at_start(*state).ok());
  // Read before the build may begin or after it has ended: due, running, or
  // done (a source's rebuild notes no index time, but its note is gone by
  // then, read after the status).
  Json status = knowledge_index_status(*state).value();
  const bool ended = interrupted_index_runs(*state).value().empty();
  EXPECT_TRUE(status["pendingCount"] == 1 || status["isBuilding"] == true || ended) << status.dump();
  settle();
  EXPECT_TRUE(interrupted_index_runs(*state).value().empty());
  EXPECT_FALSE(fs::exists(index_dir() / kIndexRunsDueFileName));
  Json after = knowledge_index_status(*state).value();
  EXPECT_EQ(after["pendingCount"], 0);
  EXPECT_EQ(after["lastError"], Json());
  EXPECT_EQ(after["failedCount"], 0);
}

// A rebuild whose readiness step fails (the index folder cannot be made: a
// file stands in its place) answers that failure, never a success.
TEST_F(IndexHealing, ARebuildWhoseStepFailsAnswersTheFailure) {
  const fs::path index = index_dir();
  fs::create_directories(index.parent_path());
  write_bytes(index, "a file where the index folder belongs");
  for (const Json& payload : {Json{{"mode", "fts"}}, Json{{"mode", "blocks"}, {"sourceId", "docs"}},
                              Json{{"mode", "full"}, {"includeVisualIndex", true}}}) {
    auto answer = ipc_invoke(*state, "knowledge:rebuild-catalog", payload);
    EXPECT_FALSE(answer.ok()) << payload.dump() << " " << answer.value().dump();
  }
  // Refusals of the request itself keep their texts.
  EXPECT_EQ(ipc_invoke(*state, "knowledge:rebuild-catalog", Json{{"mode", "full"}}).error(),
            "full rebuild may call the visual index model; pass includeVisualIndex=true after user confirmation");
  settle();
}

}  // namespace
}  // namespace zarvo
