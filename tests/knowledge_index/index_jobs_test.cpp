// The knowledge index's job flags: marking, one build at a time with a rerun,
// failures recorded, the status's ten keys, readiness and purges.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fstream>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "json/json_write.h"
#include "knowledge_index/catalog_store.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"
#include "records/advisor_record.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class IndexJobsTest : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  KnowledgeIndexJobFlags flags() {
    return state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f; }).value();
  }
  // Waits until no build runs (the build tasks are the state's detached work).
  void settle() { state->detached_work.wait_idle(); }
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
};

TEST_F(IndexJobsTest, TransitionsFollowTheBuild) {
  EXPECT_TRUE(mark_index_job_pending(*state, "watcher").value());
  EXPECT_EQ(flags().migration_status, "migration_pending");
  EXPECT_EQ(flags().pending_count, 1u);
  EXPECT_EQ(flags().rebuild_progress, 0.0);
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  EXPECT_EQ(flags().rebuild_progress, 0.05);
  EXPECT_EQ(flags().pending_count, 0u);
  EXPECT_FALSE(begin_index_build(*state, "fts_rebuild").value());  // one build at a time
  EXPECT_FALSE(mark_index_job_pending(*state, "manual").value());
  EXPECT_EQ(flags().migration_status, "rebuilding");
  EXPECT_EQ(flags().pending_rebuild_reason, "manual");
  EXPECT_TRUE(finish_index_build(*state, std::string("broken")).value());  // the rerun was asked for
  EXPECT_EQ(flags().failed_count, 1u);
  EXPECT_EQ(flags().migration_status, "stale_fallback");
  EXPECT_EQ(flags().last_error, "broken");
  EXPECT_EQ(flags().rebuild_progress, 1.0);
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  EXPECT_FALSE(finish_index_build(*state, std::nullopt).value());
  EXPECT_EQ(flags().failed_count, 0u);
  EXPECT_EQ(flags().migration_status, std::nullopt);
  EXPECT_EQ(flags().last_error, std::nullopt);
  state->knowledge_index_jobs.mark_broken();
  auto broken = mark_index_job_pending(*state, "x");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "knowledge index state lock 已损坏");
  EXPECT_EQ(knowledge_index_status(*state).error(), "knowledge index state lock 已损坏");
}

// Two markings from idle start two tasks; the second finds the first's build
// running and asks for a rerun. Until the last build begins, every status
// read shows the work as due, never the index idle in between.
TEST_F(IndexJobsTest, WorkStaysDueUntilItsLastBuildBegins) {
  auto due = [&] {
    Json status = knowledge_index_status(*state).value();
    return status["isBuilding"] == true || status["pendingCount"] == 1;
  };
  EXPECT_TRUE(mark_index_job_pending(*state, "ensure-ready").value());
  EXPECT_TRUE(mark_index_job_pending(*state, "manual-rebuild").value());  // not building yet: a second task
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  EXPECT_EQ(flags().pending_count, 1u);  // the second task has yet to begin
  // The first build ends before the second task begins.
  EXPECT_FALSE(finish_index_build(*state, std::nullopt).value());
  EXPECT_TRUE(due());
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  EXPECT_EQ(flags().pending_count, 0u);
  EXPECT_FALSE(finish_index_build(*state, std::nullopt).value());
  EXPECT_FALSE(due());

  // A marking during a build: the rerun is due from the build's end until the
  // rerun's own build begins.
  EXPECT_TRUE(mark_index_job_pending(*state, "watcher").value());
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  EXPECT_FALSE(mark_index_job_pending(*state, "manual-rebuild").value());
  EXPECT_TRUE(finish_index_build(*state, std::nullopt).value());
  EXPECT_TRUE(due());
  EXPECT_EQ(knowledge_index_status(*state).value()["rebuildProgress"], 1.0);
  EXPECT_TRUE(mark_index_job_pending(*state, "pending").value());
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  EXPECT_FALSE(finish_index_build(*state, std::nullopt).value());
  EXPECT_FALSE(due());
}

// What the source watcher may leave to a full run: one asked for and not
// yet planned reads every root as it will stand; the one under way reads the
// folders its plan named (a root it never named, or one it named that is
// gone, is not its); a rerun asked for reads them all again; once it ended
// well, what it walked stays read until a run fails. A run the watcher left
// its change to that fails brings one more.
TEST_F(IndexJobsTest, AFullRunAskedOrUnderWayReadsTheRootsItPlanned) {
  namespace fs = std::filesystem;
  const fs::path a = "/library/a", b = "/library/b";
  auto reads = [&](std::vector<fs::path> roots, std::vector<fs::path> gone = {}) {
    return full_run_reads_roots(*state, roots, gone).value();
  };
  EXPECT_FALSE(reads({a}));
  EXPECT_TRUE(mark_index_job_pending(*state, "fts_rebuild").value());  // no walk of the sources
  EXPECT_FALSE(reads({a}));
  EXPECT_TRUE(begin_index_build(*state, "fts_rebuild").value());
  EXPECT_FALSE(reads({a}));
  EXPECT_FALSE(finish_index_build(*state, std::nullopt).value());

  EXPECT_TRUE(mark_index_job_pending(*state, "document-source-mutation", true).value());
  EXPECT_TRUE(reads({a, b}));  // asked for: it plans later
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  EXPECT_TRUE(reads({a, b}));  // begun, not yet planned
  note_full_run_folders(*state, {"/library/./a", "/library/c"}, "none");
  EXPECT_TRUE(reads({a}));
  EXPECT_TRUE(reads({a}, {b}));
  EXPECT_FALSE(reads({a, b}));                                     // b came after its plan
  EXPECT_FALSE(reads({a}, {"/library/c"}));                        // c went after its plan
  EXPECT_FALSE(finish_index_build(*state, std::nullopt).value());  // relied on, and it held
  // Ended well: it read the roots it walked as they stood after what
  // brought them, and no others.
  EXPECT_TRUE(reads({a}));
  EXPECT_FALSE(reads({a, b}));
  EXPECT_FALSE(reads({a}, {"/library/c"}));

  EXPECT_TRUE(mark_index_job_pending(*state, "watcher", true).value());
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  note_full_run_folders(*state, {a}, "none");
  EXPECT_FALSE(reads({b}));
  EXPECT_FALSE(mark_index_job_pending(*state, "document-source-mutation", true).value());
  EXPECT_TRUE(reads({b}));  // the rerun reads it
  EXPECT_TRUE(finish_index_build(*state, std::nullopt).value());
  EXPECT_TRUE(reads({b}));  // still asked for until its build plans
  EXPECT_TRUE(mark_index_job_pending(*state, "pending", true).value());
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  note_full_run_folders(*state, {a, b}, "none");
  EXPECT_TRUE(reads({a, b}));
  EXPECT_TRUE(finish_index_build(*state, std::string("broken")).value());  // one more for the change left to it
  EXPECT_TRUE(mark_index_job_pending(*state, "pending", true).value());
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  EXPECT_FALSE(finish_index_build(*state, std::string("broken")).value());  // no change was left to this one
  EXPECT_FALSE(reads({a}));

  // The registry: read by the run that planned with its version, also once
  // that run ended well; another version, or after a failed run, is not.
  auto reads_registry = [&](const std::string& version) { return full_run_reads_registry(*state, version).value(); };
  EXPECT_FALSE(reads_registry("none"));
  EXPECT_TRUE(mark_index_job_pending(*state, "document-source-mutation", true).value());
  EXPECT_TRUE(reads_registry("v2"));  // asked for: it reads what stands when it plans
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  note_full_run_folders(*state, {a}, "v1");
  EXPECT_TRUE(reads_registry("v1"));
  EXPECT_FALSE(reads_registry("v2"));
  EXPECT_FALSE(finish_index_build(*state, std::nullopt).value());
  EXPECT_TRUE(reads_registry("v1"));
  EXPECT_TRUE(mark_index_job_pending(*state, "watcher", true).value());
  EXPECT_TRUE(begin_index_build(*state, "full_rebuild").value());
  note_full_run_folders(*state, {a}, "v1");
  EXPECT_FALSE(finish_index_build(*state, std::string("broken")).value());
  EXPECT_FALSE(reads_registry("v1"));
}

TEST_F(IndexJobsTest, ReadinessMigratesAndAFailedBuildIsRecorded) {
  // An advisor whose knowledge folder cannot be made fails the first run.
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                AdvisorRecord advisor;
                advisor.id = "blocked";
                store_list<AdvisorRecord>(store).push_back(advisor);
                return true;
              }).ok());
  const std::filesystem::path blocked = workspace_root(*state).value() / "advisors" / "blocked" / "knowledge";
  std::filesystem::create_directories(blocked.parent_path());
  std::ofstream(blocked) << "a file where the folder goes";
  ASSERT_TRUE(ensure_knowledge_index_ready(*state).ok());
  settle();
  // A new catalog is stamped current; with no items a first run is asked for,
  // which fails here, and the failure is kept.
  {
    SqliteConnection db = open_knowledge_catalog(*state).value();
    EXPECT_EQ(read_knowledge_meta(db, "pending_migration").value(), "full_rebuild");
    EXPECT_FALSE(read_knowledge_meta(db, "last_migration_error").value().value_or("").empty());
  }
  Json status = knowledge_index_status(*state).value();
  std::vector<std::string> keys;
  std::string text = json_compact_text(status);
  for (const char* key : {"indexedCount", "visualIndex", "pendingCount", "failedCount", "rebuildProgress",
                          "lastIndexedAt", "isBuilding", "lastError", "migrationStatus", "pendingRebuildReason"})
    keys.push_back(key);
  size_t at = 0;
  for (const std::string& key : keys) {
    size_t found = text.find("\"" + key + "\":", at);
    ASSERT_NE(found, std::string::npos) << key << " in " << text;
    at = found;
  }
  EXPECT_EQ(status["failedCount"], 1);
  EXPECT_EQ(status["migrationStatus"], "stale_fallback");
  EXPECT_EQ(status["rebuildProgress"], 1.0);
  EXPECT_EQ(status["visualIndex"]["totalUnits"], 0);
  // The versions were stamped before the run: the next check finds nothing to migrate.
  EXPECT_EQ(check_index_versions(*state).value(), IndexMigrationKind::current);

  // With the folder free the next run succeeds and clears the failure.
  std::filesystem::remove(blocked);
  mark_knowledge_index_pending(*state, "manual");
  settle();
  status = knowledge_index_status(*state).value();
  EXPECT_EQ(status["failedCount"], 0);
  EXPECT_EQ(status["lastError"], Json());
  EXPECT_TRUE(status["lastIndexedAt"].is_string());
}

TEST_F(IndexJobsTest, AnFtsRebuildRecordsItsSuccess) {
  ASSERT_TRUE(complete_schema_only_migration(*state).ok());
  {
    SqliteConnection db = open_knowledge_catalog(*state).value();
    ASSERT_TRUE(write_knowledge_meta(db, "index_format_version", "1").ok());
  }
  DocumentBlockRecord block;
  block.block_id = "d#0";
  block.document_id = "d";
  block.source_id = "s";
  block.text = "words";
  ASSERT_TRUE(replace_all_document_blocks(*state, {block}).ok());
  EXPECT_EQ(check_index_versions(*state).value(), IndexMigrationKind::fts_rebuild);
  mark_fts_rebuild_pending(*state, std::string("s"));
  settle();
  EXPECT_EQ(check_index_versions(*state).value(), IndexMigrationKind::current);
  EXPECT_EQ(flags().failed_count, 0u);
  EXPECT_FALSE(flags().is_building);
}

TEST_F(IndexJobsTest, PurgeRemovesASourceAndAnnouncesIt) {
  KnowledgeCatalogSummary item;
  item.item_id = "src";
  item.kind = "document-source";
  item.title = "t";
  ASSERT_TRUE(replace_knowledge_catalog(*state, {item}, {{"/f", "src", "h", 1, 1, "source"}}).ok());
  ASSERT_TRUE(purge_item_index(*state, "src", "media-delete").ok());
  ASSERT_TRUE(purge_item_index(*state, "nothing", "note-delete").ok());
  EXPECT_EQ(count_knowledge_items(*state).value(), 0);
  EXPECT_EQ(sink->names(), (std::vector<std::string>{"knowledge:file-index-updated", "knowledge:file-index-updated"}));
  Json last = sink->events()[1].payload();
  EXPECT_EQ(last["kind"], "source_deleted");
  EXPECT_EQ(last["sourceId"], "nothing");
  EXPECT_EQ(last["reason"], "note-delete");
}

}  // namespace
}  // namespace zarvo
