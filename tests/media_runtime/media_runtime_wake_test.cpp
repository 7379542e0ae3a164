// The media runtime without a timer pass: with the idle interval set to an
// hour, a submitted job and a job waiting out its retry still run; and the
// job database opened once per file: concurrent first opens of an older file
// all succeed, a file removed behind the process is made afresh, and the
// connections kept for many files stay few.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "media_runtime/fake_image_endpoint.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_jobs_db_at.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "media_runtime/media_runtime_wake.h"
#include "helpers/sqlite_statement.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeImageEndpoint;

class MediaRuntimeWake : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_idle_ms = media_runtime_idle_pass_ms();
    set_media_runtime_idle_pass_ms(3'600'000);
    state = testing::make_test_app_state(env, endpoint.settings());
  }
  void TearDown() override {
    endpoint.release();
    stop_media_runtime(*state);
    set_media_runtime_idle_pass_ms(kept_idle_ms);
  }
  std::string submit() {
    auto accepted = create_media_job(*state, "image", Json{{"prompt", "a red kite"}, {"count", 1}});
    EXPECT_TRUE(accepted.ok()) << accepted.error();
    return accepted.ok() ? (*accepted)["jobId"].get<std::string>() : "";
  }
  std::string status(const std::string& id) {
    return load_media_job_view(*open_media_jobs_db(*state).value(), id).value()["status"];
  }
  // Waits (at most 30 s, a hang guard) for the job to end.
  std::string wait_for_end(const std::string& id) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      std::string now = status(id);
      if (now == "completed" || now == "failed" || now == "dead_lettered" || now == "cancelled") return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status(id);
  }

  int64_t kept_idle_ms = 0;
  testing::TempEnv env;
  FakeImageEndpoint endpoint;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
};

TEST_F(MediaRuntimeWake, JobsSubmittedToAnIdleRuntimeRunWithoutATimerPass) {
  // The first job starts the runtime; once it is done the loop has nothing
  // due and sleeps for the hour.
  std::string first = submit();
  ASSERT_EQ(wait_for_end(first), "completed");
  for (int round = 0; round < 3; ++round) {
    std::string next = submit();
    EXPECT_EQ(wait_for_end(next), "completed") << round;
  }
  EXPECT_EQ(endpoint.requests(), 4);
}

TEST_F(MediaRuntimeWake, AJobWaitingOutItsRetryRunsWhenItFallsDue) {
  std::string warm = submit();
  ASSERT_EQ(wait_for_end(warm), "completed");
  endpoint.script({{.status = 500}, {.status = 200}});
  std::string id = submit();
  EXPECT_EQ(wait_for_end(id), "completed");
  EXPECT_EQ(endpoint.requests(), 3);
}

void exec(SqliteConnection& db, const std::string& sql) { ASSERT_TRUE(sqlite_exec(db, sql).ok()) << sql; }

// A database from before archives and queue modes, with a few jobs.
void write_older_database(const fs::path& file) {
  auto opened = open_database_file(file);
  ASSERT_TRUE(opened.ok()) << opened.error();
  SqliteConnection raw = std::move(opened).value();
  exec(raw,
       "CREATE TABLE media_jobs (job_id TEXT PRIMARY KEY, kind TEXT NOT NULL, source TEXT NOT NULL, "
       "priority TEXT NOT NULL, status TEXT NOT NULL, provider_key TEXT NOT NULL, provider_model TEXT, "
       "request_json TEXT NOT NULL, result_json TEXT, project_id TEXT, manuscript_path TEXT, "
       "video_project_path TEXT, owner_session_id TEXT, current_attempt_no INTEGER NOT NULL DEFAULT 1, "
       "cancel_reason TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, completed_at TEXT)");
  for (int i = 0; i < 50; ++i)
    exec(raw, "INSERT INTO media_jobs VALUES ('job-" + std::to_string(i) +
                  "', 'image', 'generation_studio', 'interactive', 'completed', 'p', NULL, '{}', NULL, NULL, NULL, "
                  "NULL, NULL, 1, NULL, '1', '1', NULL)");
}

int64_t count_of(SqliteConnection& db, const std::string& sql) {
  SqliteStatement query(db, sql);
  auto row = query.step();
  if (!row.ok() || !*row) return -1;
  auto value = query.optional_integer(0);
  return value.ok() && *value ? **value : -1;
}

TEST(MediaJobsDbOpen, ConcurrentFirstOpensOfAnOlderDatabaseAllSucceed) {
  testing::TempEnv env;
  // Threads of this process and, through a second name of the folder, opens
  // that share nothing in the process, as another process's would.
  fs::path dir = env.root() / "jobs";
  fs::create_directories(dir);
  fs::create_directory_symlink(dir, env.root() / "jobs-alias");
  for (int round = 0; round < 4; ++round) {
    std::string name = "media_jobs_" + std::to_string(round) + ".sqlite";
    write_older_database(dir / name);
    constexpr int kOpeners = 8;
    std::atomic<int> ready{0};
    std::vector<std::string> errors(kOpeners);
    std::vector<std::thread> openers;
    for (int i = 0; i < kOpeners; ++i)
      openers.emplace_back([&, i] {
        fs::path file = (i % 2 ? env.root() / "jobs-alias" : dir) / name;
        ++ready;
        while (ready.load() < kOpeners) std::this_thread::yield();
        auto db = open_media_jobs_db_at(file);
        if (!db.ok()) {
          errors[i] = db.error();
          return;
        }
        if (count_of(**db, "SELECT COUNT(*) FROM media_jobs WHERE queue_mode = 'free_creation'") != 50)
          errors[i] = "queue modes not filled in";
      });
    for (auto& opener : openers) opener.join();
    for (int i = 0; i < kOpeners; ++i) EXPECT_EQ(errors[i], "") << "round " << round << ", opener " << i;
    auto db = open_media_jobs_db_at(dir / name).value();
    EXPECT_EQ(count_of(*db,
                       "SELECT COUNT(*) FROM pragma_table_info('media_jobs') WHERE name IN "
                       "('archived_at', 'archive_reason', 'queue_mode')"),
              3);
  }
}

TEST(MediaJobsDbOpen, AFileRemovedBehindTheProcessIsMadeAfresh) {
  testing::TempEnv env;
  fs::path file = env.root() / "media" / "media_jobs.sqlite";
  {
    auto db = open_media_jobs_db_at(file).value();
    exec(*db,
         "INSERT INTO media_jobs (job_id, kind, source, priority, status, provider_key, request_json, "
         "created_at, updated_at) VALUES ('kept', 'image', 'tool', 'interactive', 'queued', 'p', '{}', '1', "
         "'1')");
  }
  EXPECT_EQ(count_of(*open_media_jobs_db_at(file).value(), "SELECT COUNT(*) FROM media_jobs"), 1);
  fs::remove_all(file.parent_path());
  auto fresh = open_media_jobs_db_at(file);
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_EQ(count_of(**fresh, "SELECT COUNT(*) FROM media_jobs"), 0);
  EXPECT_TRUE(fs::exists(file));
}

size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(MediaJobsDbOpen, ConnectionsKeptForManyFilesStayBounded) {
  testing::TempEnv env;
  size_t before = open_descriptors();
  // Each of 30 files used by three holders at once, as a job's task, the
  // loop and a reader would.
  for (int i = 0; i < 30; ++i) {
    fs::path file = env.root() / ("space-" + std::to_string(i)) / "media_jobs.sqlite";
    auto a = open_media_jobs_db_at(file).value();
    auto b = open_media_jobs_db_at(file).value();
    auto c = open_media_jobs_db_at(file).value();
    EXPECT_EQ(count_of(*c, "SELECT COUNT(*) FROM media_jobs"), 0);
  }
  // A few files' connections (a database, its log and its index each) stay,
  // not thirty files' worth.
  EXPECT_LE(open_descriptors(), before + 4 * 3 * 3);
}

}  // namespace
}  // namespace zarvo
