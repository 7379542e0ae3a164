// The media job database on real SQLite files: its schema and migration, the
// writers and the job view, creation, the listings, control, the retry
// decision, lease recovery and the claim's lanes and slots.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "commands/dispatch.h"
#include "helpers/time_ids.h"
#include "json/json_prewritten.h"
#include "media_providers/reference_media.h"
#include "media_runtime/image_job_generation.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_jobs_db_at.h"
#include "media_runtime/media_job_queries.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_lease_recovery.h"
#include "media_runtime/media_runtime_loop.h"
#include "media_runtime/media_runtime_slots.h"
#include "media_runtime/media_runtime_utils.h"
#include "helpers/sqlite_statement.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;

void exec(SqliteConnection& db, const std::string& sql) { ASSERT_TRUE(sqlite_exec(db, sql).ok()) << sql; }

std::string text_of(SqliteConnection& db, const std::string& sql) {
  SqliteStatement query(db, sql);
  auto row = query.step();
  EXPECT_TRUE(row.ok() && *row) << sql;
  auto text = query.optional_text("v");
  return text.ok() && *text ? **text : "<null>";
}

int64_t number_of(SqliteConnection& db, const std::string& sql) {
  SqliteStatement query(db, sql);
  auto row = query.step();
  EXPECT_TRUE(row.ok() && *row) << sql;
  auto value = query.optional_integer("v");
  return value.ok() && *value ? **value : -1;
}

std::set<std::string> job_columns(SqliteConnection& db) {
  SqliteStatement pragma(db, "PRAGMA table_info(media_jobs)");
  std::set<std::string> names;
  while (*pragma.step()) names.insert(*pragma.text("name"));
  return names;
}

class MediaJobStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A default image model keeps image creation from asking the service.
    state = testing::make_test_app_state(env, Json{{"image_model", "gpt-image-1"}});
  }
  void TearDown() override {
    if (state) stop_media_runtime(*state);
  }
  std::shared_ptr<SqliteConnection> db() { return open_media_jobs_db(*state).value(); }
  MediaJobRecord record(const std::string& id) { return *load_media_job_row(*db(), id).value(); }
  // The summaries' answer as a tree (its items come pre-written).
  Json summaries(const Json& payload) {
    return json_with_prewritten_expanded(list_media_job_summaries(*state, payload).value());
  }
  // A job written straight into the tables, as an earlier run left it.
  std::string plant(const std::string& kind, const std::string& status, const std::string& extra_attempt_sets = "",
                    const std::string& created = "") {
    std::string id = timestamped_id("media-job");
    std::string at = created.empty() ? now_millis_text() : created;
    auto handle = db();
    exec(*handle,
         "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
         "request_json, current_attempt_no, created_at, updated_at) VALUES ('" +
             id + "', '" + kind + "', 'tool', 'ai_generation', 'interactive', '" + status + "', 'p', '{}', 1, '" + at +
             "', '" + at + "')");
    exec(*handle,
         "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, idempotency_key, "
         "created_at, updated_at) VALUES ('" +
             id + "-a1', '" + id + "', 1, '" + status + "', 'k', '" + at + "', '" + at + "')");
    if (!extra_attempt_sets.empty())
      exec(*handle, "UPDATE media_job_attempts SET " + extra_attempt_sets + " WHERE job_id = '" + id + "'");
    return id;
  }

  TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(MediaJobStore, AFirstOpenMakesTheSchemaAndAnOlderFileIsMigratedOnce) {
  auto fresh = db();
  for (const char* column : {"archived_at", "archive_reason", "queue_mode"})
    EXPECT_TRUE(job_columns(*fresh).count(column)) << column;
  EXPECT_EQ(number_of(*fresh,
                      "SELECT COUNT(*) AS v FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_media_%'"),
            8);
  EXPECT_TRUE(fs::exists(workspace_root(*state).value() / ".zarvo" / "media-runtime" / "media_jobs.sqlite"));

  // A database from before archives and queue modes.
  fs::path old_file = env.root() / "old.sqlite";
  {
    auto raw = open_database_file(old_file);
    ASSERT_TRUE(raw.ok()) << raw.error();
    SqliteConnection old = std::move(raw).value();
    exec(old,
         "CREATE TABLE media_jobs (job_id TEXT PRIMARY KEY, kind TEXT NOT NULL, source TEXT NOT NULL, "
         "priority TEXT NOT NULL, status TEXT NOT NULL, provider_key TEXT NOT NULL, provider_model TEXT, "
         "request_json TEXT NOT NULL, result_json TEXT, project_id TEXT, manuscript_path TEXT, "
         "video_project_path TEXT, owner_session_id TEXT, current_attempt_no INTEGER NOT NULL DEFAULT 1, "
         "cancel_reason TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, completed_at TEXT)");
    exec(old,
         "INSERT INTO media_jobs VALUES ('studio', 'image', 'generation_studio', 'interactive', 'queued', 'p', "
         "NULL, '{}', NULL, NULL, NULL, NULL, NULL, 1, NULL, '1', '1', NULL)");
    exec(old,
         "INSERT INTO media_jobs VALUES ('owned', 'image', 'generation_studio', 'interactive', 'queued', 'p', "
         "NULL, '{}', NULL, NULL, NULL, NULL, 'session-1', 1, NULL, '1', '1', NULL)");
    exec(old,
         "INSERT INTO media_jobs VALUES ('tool', 'image', 'tool', 'interactive', 'queued', 'p', NULL, "
         "'{}', NULL, NULL, NULL, NULL, NULL, 1, NULL, '1', '1', NULL)");
  }
  auto migrated = open_media_jobs_db_at(old_file).value();
  for (const char* column : {"archived_at", "archive_reason", "queue_mode"})
    EXPECT_TRUE(job_columns(*migrated).count(column)) << column;
  EXPECT_EQ(text_of(*migrated, "SELECT queue_mode AS v FROM media_jobs WHERE job_id = 'studio'"), "free_creation");
  EXPECT_EQ(text_of(*migrated, "SELECT queue_mode AS v FROM media_jobs WHERE job_id = 'owned'"), "ai_generation");
  EXPECT_EQ(text_of(*migrated, "SELECT queue_mode AS v FROM media_jobs WHERE job_id = 'tool'"), "ai_generation");
  // A second open changes nothing, a later change of the column stays.
  exec(*migrated, "UPDATE media_jobs SET queue_mode = 'ai_generation' WHERE job_id = 'studio'");
  migrated.reset();
  auto again = open_media_jobs_db_at(old_file).value();
  EXPECT_EQ(text_of(*again, "SELECT queue_mode AS v FROM media_jobs WHERE job_id = 'studio'"), "ai_generation");
}

TEST_F(MediaJobStore, RowsReadLenientlyAndAMissingAttemptIsNamed) {
  std::string id = plant("image", "queued");
  exec(*db(), "UPDATE media_jobs SET request_json = 'not json', result_json = 'null' WHERE job_id = '" + id + "'");
  MediaJobRecord loaded = record(id);
  EXPECT_TRUE(loaded.job.request.is_null());
  EXPECT_FALSE(loaded.job.result.has_value());
  EXPECT_FALSE(load_media_job_row(*db(), "media-job-none").value().has_value());
  exec(*db(), "DELETE FROM media_job_attempts WHERE job_id = '" + id + "'");
  auto broken = load_media_job_row(*db(), id);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "attempt missing for job " + id);
}

TEST_F(MediaJobStore, WritersKeepOrClearEachFieldAsTheirRulesSay) {
  std::string id = plant("video", "polling",
                         "provider_task_id = 'task-1', last_error = 'old', retry_not_before_at = 99, "
                         "next_poll_at = 50, lease_owner = 'owner', lease_expires_at = 77");
  auto handle = db();
  ASSERT_TRUE(set_media_job_status(*handle, record(id), {.status = "polling"}).ok());
  MediaJobRecord after = record(id);
  EXPECT_EQ(after.attempt.provider_task_id, "task-1");
  EXPECT_FALSE(after.attempt.last_error);
  EXPECT_FALSE(after.attempt.retry_not_before_at);
  EXPECT_FALSE(after.attempt.next_poll_at);
  EXPECT_EQ(after.attempt.lease_owner, "owner");

  exec(*handle, "UPDATE media_jobs SET cancel_reason = 'kept' WHERE job_id = '" + id + "'");
  ASSERT_TRUE(finish_media_job_attempt(*handle, record(id), "failed", "boom", std::nullopt).ok());
  after = record(id);
  EXPECT_EQ(after.job.cancel_reason, "kept");
  EXPECT_TRUE(after.job.completed_at);
  EXPECT_FALSE(after.attempt.lease_owner);
  EXPECT_EQ(after.attempt.last_error, "boom");
  ASSERT_TRUE(finish_media_job_attempt(*handle, record(id), "cancelled", "stop", std::nullopt).ok());
  EXPECT_EQ(record(id).job.cancel_reason, "stop");

  std::string completed_at = *record(id).job.completed_at;
  ASSERT_TRUE(set_media_job_result(*handle, id, Json{{"a", 1}}, false).ok());
  EXPECT_EQ(record(id).job.completed_at, completed_at);
  EXPECT_EQ(record(id).job.status, "cancelled");
}

TEST_F(MediaJobStore, TheViewShowsTheTwelveNewestEventsAndArtifactsOldestFirst) {
  std::string id = plant("image", "queued");
  auto handle = db();
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(insert_media_job_event(*handle, id, std::nullopt, "e" + std::to_string(i), "m", std::nullopt).ok());
  ASSERT_TRUE(insert_media_job_artifact(*handle, id, {.kind = "media", .relative_path = "a.png"}).ok());
  ASSERT_TRUE(
      insert_media_job_artifact(*handle, id, {.kind = "media", .relative_path = "b.png", .metadata = Json{{"x", 1}}})
          .ok());
  Json view = load_media_job_view(*handle, id).value();
  ASSERT_EQ(view["recentEvents"].size(), 12u);
  EXPECT_EQ(view["recentEvents"][0]["eventType"], "e19");
  EXPECT_EQ(view["recentEvents"][11]["eventType"], "e8");
  EXPECT_TRUE(view["recentEvents"][0]["payload"].is_null());
  ASSERT_EQ(view["artifacts"].size(), 2u);
  EXPECT_EQ(view["artifacts"][0]["relativePath"], "a.png");
  EXPECT_FALSE(view["artifacts"][0].contains("metadata"));
  EXPECT_EQ(view["artifacts"][1]["metadata"]["x"], 1);
  EXPECT_EQ(view["attempt"]["attemptNo"], 1);
  EXPECT_TRUE(load_media_job_view(*handle, "media-job-gone").value().is_null());

  testing::ScopedRecordingSink sink;
  emit_media_job_updated(*state, "media-job-gone");
  emit_media_job_log(id, "line", std::nullopt);
  ASSERT_EQ((*sink).named("generation:job-updated").size(), 1u);
  EXPECT_TRUE((*sink).named("generation:job-updated")[0].payload().is_null());
  EXPECT_TRUE((*sink).named("generation:job-log")[0].payload()["payload"].is_null());
}

// A sequence's rerun clears what its earlier run left, beneath the workspace
// held open: the paths recorded (in a database the agent's commands reach)
// remove no file outside it, a link at a file's place goes itself, and a
// link in place of the work folders is refused, nothing behind it touched.
TEST_F(MediaJobStore, ASequencesClearRemovesOnlyItsFilesInTheWorkspace) {
  const std::string id = plant("video", "queued");
  const fs::path root = workspace_root(*state).value();
  const fs::path made = root / "media" / "generated" / "video-sequences" / id;
  const fs::path segment = made / "segment-1.mp4";
  const fs::path linked = made / "segment-2.mp4";
  const fs::path key = env.root() / "private" / "id_ed25519";
  const fs::path work = root / ".zarvo" / "media-runtime" / "video-sequences" / id;
  fs::create_directories(made);
  fs::create_directories(key.parent_path());
  fs::create_directories(work);
  for (const fs::path& file : {segment, key, work / "part.mp4"}) ASSERT_TRUE(write_file_atomic(file, "bytes").ok());
  fs::create_symlink(key, linked);
  {
    auto handle = db();
    for (const fs::path& path : {segment, key, linked})
      ASSERT_TRUE(
          insert_media_job_artifact(*handle, id, {.kind = "video_segment", .absolute_path = path.string()}).ok());
  }
  ASSERT_TRUE(clear_sequence_artifacts(*state, id, "media", "video_segment", "video-sequences").ok());
  std::error_code ec;
  EXPECT_FALSE(fs::exists(fs::symlink_status(segment, ec)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(linked, ec)));
  EXPECT_TRUE(fs::is_regular_file(key)) << "a recorded path outside the workspace is left alone";
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(list_media_job_artifacts(*db(), id).value().empty());

  // The work folders made a link to a folder of the person's.
  const fs::path elsewhere = env.root() / "elsewhere";
  fs::create_directories(elsewhere / id);
  ASSERT_TRUE(write_file_atomic(elsewhere / id / "keep.txt", "the person's").ok());
  fs::remove_all(work.parent_path());
  fs::create_directory_symlink(elsewhere, work.parent_path());
  auto refused = clear_sequence_artifacts(*state, id, "media", "video_segment", "video-sequences");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("是一个链接"), std::string::npos) << refused.error();
  EXPECT_TRUE(fs::is_regular_file(elsewhere / id / "keep.txt"));
}

TEST_F(MediaJobStore, CreationWorksOutKindSourceQueueModePriorityProviderAndModel) {
  struct Case {
    std::string kind;
    Json request;
    std::string stored_kind, source, queue_mode, priority, provider;
  };
  std::vector<Case> cases{
      {"video",
       {{"segments", {1, 2}}},
       "video_sequence",
       "generation_studio",
       "ai_generation",
       "interactive",
       "zarvo-official"},
      {"video",
       {{"durationSeconds", 16}},
       "video_sequence",
       "generation_studio",
       "ai_generation",
       "interactive",
       "zarvo-official"},
      {"video",
       {{"durationSeconds", 15}},
       "video",
       "generation_studio",
       "ai_generation",
       "interactive",
       "zarvo-official"},
      {"video",
       {{"videoSegments", "x"}, {"segments", {1, 2}}},
       "video",
       "generation_studio",
       "ai_generation",
       "interactive",
       "zarvo-official"},
      {"image",
       {{"manuscriptPath", nullptr}},
       "image",
       "manuscripts",
       "ai_generation",
       "interactive",
       "openai-compatible"},
      {"image",
       {{"queueMode", "free_creation"}},
       "image",
       "generation_studio",
       "free_creation",
       "interactive",
       "openai-compatible"},
      {"image",
       {{"queueMode", " ai_generation "}},
       "image",
       "generation_studio",
       "ai_generation",
       "interactive",
       "openai-compatible"},
      {"image",
       {{"queueMode", "fast"}},
       "image",
       "generation_studio",
       "ai_generation",
       "interactive",
       "openai-compatible"},
      {"audio", {{"source", "torvane"}}, "audio", "torvane", "ai_generation", "batch", "voice"},
      {"audio", {{"source", "background"}}, "audio", "background", "ai_generation", "background", "voice"},
      {"audio", {{"toolCallId", "t"}}, "audio", "tool", "ai_generation", "interactive", "voice"},
      {"image", {{"provider", "mine"}}, "image", "generation_studio", "ai_generation", "interactive", "mine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    auto accepted = create_media_job(*state, c.kind, c.request);
    ASSERT_TRUE(accepted.ok()) << accepted.error();
    EXPECT_EQ((*accepted)["kind"], c.stored_kind);
    EXPECT_EQ((*accepted)["source"], c.source);
    EXPECT_EQ((*accepted)["queueMode"], c.queue_mode);
    EXPECT_EQ((*accepted)["priority"], c.priority);
    EXPECT_EQ((*accepted)["providerKey"], c.provider);
    EXPECT_EQ((*accepted)["status"], "queued");
    MediaJobRecord stored = record((*accepted)["jobId"]);
    EXPECT_EQ(stored.job.kind, c.stored_kind);
    EXPECT_EQ(stored.attempt.attempt_no, 1);
  }
  // The configured image model wins over a requested one; the acceptance of
  // a job without a model says null.
  auto image = create_media_job(*state, "image", Json{{"model", "other"}}).value();
  EXPECT_EQ(image["providerModel"], "gpt-image-1");
  auto audio = create_media_job(*state, "audio", Json::object()).value();
  EXPECT_TRUE(audio["providerModel"].is_null());
  // Every id of a burst of creations is its own.
  std::set<std::string> ids;
  for (int i = 0; i < 30; ++i) ids.insert(create_media_job(*state, "audio", Json::object()).value()["jobId"]);
  EXPECT_EQ(ids.size(), 30u);
}

TEST_F(MediaJobStore, AnImageJobNeedsAnImageModel) {
  ASSERT_TRUE(testing::add_chat_session(*state, "s-1", std::nullopt));
  auto video_model = testing::make_test_app_state(env, Json{{"image_model", "kling-v2"}});
  auto refused = create_media_job(*video_model, "image", Json::object());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("看起来是视频模型"), std::string::npos) << refused.error();
  stop_media_runtime(*video_model);

  auto missing = create_media_job(*state, "image", Json{{"sessionId", "s-1"}, {"referenceImages", {"nowhere.png"}}});
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().starts_with("RESOURCE_RESOLUTION_FAILED: referenceImages references `nowhere.png`"))
      << missing.error();
  EXPECT_TRUE(create_media_job(*state, "image", Json{{"referenceImages", {"nowhere.png"}}}).ok());
}

TEST_F(MediaJobStore, SummariesCountImagesAndSayWhatHappenedLast) {
  // Planted, so no runtime task takes the job while the test reads it.
  std::string id = plant("image", "queued");
  auto handle = db();
  exec(*handle, "UPDATE media_jobs SET request_json = '" +
                    json_compact_text(Json{{"imagePlanItems", {1, 2, 3, 4}}, {"prompt", std::string(200, 'x')}}) +
                    "' WHERE job_id = '" + id + "'");
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(insert_media_job_artifact(*handle, id, {.kind = "media"}).ok());
  Json summary = summaries(Json::object())["items"][0];
  EXPECT_EQ(summary["title"], "图片生成 · 4 张");
  EXPECT_EQ(summary["latestText"], "已生成 2/4 张");
  EXPECT_EQ(summary["summary"].get<std::string>().size(), 96u);
  EXPECT_EQ(summary["artifactCount"], 2);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(insert_media_job_artifact(*handle, id, {.kind = "media"}).ok());
  EXPECT_EQ(summaries(Json::object())["items"][0]["latestText"], "等待执行");
  exec(*handle, "UPDATE media_job_attempts SET last_error = 'provider said no' WHERE job_id = '" + id + "'");
  summary = summaries(Json::object())["items"][0];
  EXPECT_EQ(summary["latestText"], "provider said no");
  EXPECT_EQ(summary["error"], "provider said no");

  Json artifacts = get_media_job_artifacts(*state, "media-job-none").value();
  EXPECT_EQ(artifacts["exists"], false);
  EXPECT_TRUE(artifacts["status"].is_null());
  EXPECT_EQ(artifacts["artifactCount"], 0);
}

TEST_F(MediaJobStore, ListingsClampTheirLimitsAndHideArchivedJobs) {
  for (int i = 0; i < 3; ++i) (void)create_media_job(*state, "audio", Json::object());
  std::string archived = create_media_job(*state, "audio", Json::object()).value()["jobId"];
  ASSERT_TRUE(archive_media_job(*state, archived).ok());
  struct Case {
    Json payload;
    size_t count;
  };
  for (const auto& c : std::vector<Case>{{Json{{"limit", 0}}, 1},
                                         {Json{{"limit", -5}}, 1},
                                         {Json{{"limit", 12.5}}, 3},
                                         {Json{{"limit", "20"}}, 3},
                                         {Json{{"includeArchived", "true"}}, 3},
                                         {Json{{"includeArchived", true}}, 4},
                                         {Json{{"queueMode", "fast"}}, 3},
                                         {Json{{"queueMode", "free_creation"}}, 0}}) {
    SCOPED_TRACE(c.payload.dump());
    EXPECT_EQ(list_media_jobs(*state, c.payload).value()["items"].size(), c.count);
    EXPECT_EQ(summaries(c.payload)["items"].size(), c.count);
  }
}

// Another process writing the same database (a second home whose workspace
// folder is this one) hands out ids from the same clock: the ids it took are
// passed over, never answered with the database's refusal.
TEST_F(MediaJobStore, IdsAnotherWriterTookArePassedOver) {
  std::string failed = plant("image", "failed");
  auto other = open_database_file(workspace_root(*state).value() / ".zarvo" / "media-runtime" / "media_jobs.sqlite");
  ASSERT_TRUE(other.ok()) << other.error();
  SqliteConnection writer = std::move(other).value();
  // The ids this process's clock is about to hand out, taken first (from the
  // next millisecond: the planted job may hold this one's).
  const int64_t from = now_millis() + 1;
  std::set<std::string> taken;
  exec(writer, "BEGIN");
  for (int64_t ms = from; ms < from + 300; ++ms) {
    const std::string at = std::to_string(ms);
    taken.insert("media-job-" + at);
    exec(writer,
         "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
         "request_json, current_attempt_no, created_at, updated_at) VALUES ('media-job-" +
             at + "', 'audio', 'tool', 'ai_generation', 'interactive', 'completed', 'p', '{}', 1, '1', '1')");
    exec(writer,
         "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, idempotency_key, "
         "created_at, updated_at) VALUES ('media-job-attempt-" +
             at + "', 'media-job-" + at + "', 1, 'completed', 'k', '1', '1')");
    exec(writer,
         "INSERT INTO media_job_events (event_id, job_id, event_type, message, created_at) VALUES "
         "('media-job-event-" +
             at + "', 'media-job-" + at + "', 'accepted', 'm', '1')");
  }
  exec(writer, "COMMIT");

  auto made = create_media_job(*state, "audio", Json::object());
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string id = made.value()["jobId"];
  EXPECT_FALSE(taken.count(id)) << id;
  // Made queued under its own id (the runtime of this home may claim it at
  // once, so what it is now is not looked at).
  EXPECT_EQ(made.value()["status"], "queued");
  EXPECT_EQ(record(id).job.job_id, id);
  EXPECT_EQ(number_of(*db(), "SELECT COUNT(*) AS v FROM media_job_events WHERE job_id = '" + id +
                                 "' AND event_type = 'accepted'"),
            1);
  auto retried = retry_media_job(*state, failed);
  ASSERT_TRUE(retried.ok()) << retried.error();
  EXPECT_EQ(record(failed).job.current_attempt_no, 2);
  stop_media_runtime(*state);
}

TEST_F(MediaJobStore, RetryCancelAndArchiveFollowTheJobsStatus) {
  std::string failed = plant("image", "failed");
  exec(*db(), "UPDATE media_jobs SET archived_at = '1', current_attempt_no = 1 WHERE job_id = '" + failed + "'");
  Json retried = retry_media_job(*state, failed).value();
  EXPECT_EQ(retried["attemptNo"], 2);
  EXPECT_FALSE(record(failed).job.archived_at);
  EXPECT_EQ(retry_media_job(*state, failed).error(), kMediaJobAlreadyActive);
  EXPECT_EQ(retry_media_job(*state, "media-job-none").error(), kMediaJobNotFound);
  // The retry started the runtime; the jobs planted below stay as planted.
  stop_media_runtime(*state);

  std::string queued = plant("image", "queued");
  EXPECT_EQ(cancel_media_job(*state, queued).value()["status"], "cancelled");
  EXPECT_TRUE(record(queued).job.completed_at);
  std::string running = plant("image", "submitting", "lease_owner = 'media-runtime:image-submit'");
  EXPECT_EQ(cancel_media_job(*state, running).value()["status"], "cancel_requested");
  std::string unleased = plant("image", "submitting");
  EXPECT_EQ(cancel_media_job(*state, unleased).value()["status"], "cancelled");
  std::string done = plant("image", "completed");
  EXPECT_EQ(cancel_media_job(*state, done).value()["status"], "completed");

  // A cancellation, or the recording of finished pictures, still held by a
  // running task is not retried beside it.
  for (const char* status : {"cancel_requested", "persisting"}) {
    SCOPED_TRACE(status);
    std::string held =
        plant("image", status, "lease_owner = 'o', lease_expires_at = " + std::to_string(now_millis() + 60000));
    auto beside = retry_media_job(*state, held);
    EXPECT_EQ(beside.ok() ? "retried" : beside.error(), kMediaJobAlreadyActive);
    EXPECT_EQ(record(held).job.current_attempt_no, 1);
    std::string lapsed = plant("image", status);
    EXPECT_TRUE(retry_media_job(*state, lapsed).ok());
    stop_media_runtime(*state);
  }

  Json archived = archive_media_job(*state, done).value();
  EXPECT_EQ(archived["status"], "completed");
  MediaJobRecord kept = record(done);
  EXPECT_TRUE(kept.job.archived_at);
  EXPECT_FALSE(kept.job.cancel_reason);
  Json view = load_media_job_view(*db(), done).value();
  EXPECT_EQ(view["recentEvents"][0]["eventType"], "archived");
  EXPECT_EQ(view["recentEvents"][0]["payload"]["status"], "completed");
}

TEST_F(MediaJobStore, AwaitEndsWithTheJobOrItsTimeOut) {
  std::string running = plant("image", "submitting");
  EXPECT_EQ(await_media_job(*state, running, 0).error(), "media job timed out after 0ms");
  EXPECT_EQ(await_media_job(*state, "media-job-none", 0).error(), "media job timed out after 0ms");
  std::string failed = plant("image", "failed", "last_error = 'the attempt said so'");
  exec(*db(), "UPDATE media_jobs SET result_json = '{\"error\":\"result says\"}' WHERE job_id = '" + failed + "'");
  EXPECT_EQ(await_media_job(*state, failed, 1000).error(), "the attempt said so");
  bool asked = false;
  EXPECT_EQ(await_media_job(*state, running, 60000, [&] { return asked = true; }).error(), "media job wait cancelled");
}

TEST_F(MediaJobStore, TheRetryDecisionBacksOffThenDeadLetters) {
  std::string id = plant("image", "submitting");
  int64_t before = now_millis();
  for (int64_t delay : {1500, 3000, 6000}) {
    ASSERT_TRUE(retry_or_fail_media_task(*state, id, "image-submit", "provider down", std::nullopt).ok());
    MediaJobRecord after = record(id);
    EXPECT_EQ(after.job.status, "queued");
    ASSERT_TRUE(after.attempt.retry_not_before_at);
    EXPECT_GE(*after.attempt.retry_not_before_at - before, delay);
    EXPECT_LT(*after.attempt.retry_not_before_at - now_millis(), delay + 1);
  }
  ASSERT_TRUE(retry_or_fail_media_task(*state, id, "image-submit", "provider down", std::nullopt).ok());
  EXPECT_EQ(record(id).job.status, "dead_lettered");

  EXPECT_EQ(media_retry_delay_ms("video-poll", 12), 320000);
  std::string clone = plant("voice_clone", "submitting");
  ASSERT_TRUE(retry_or_fail_media_task(*state, clone, "voice-clone-submit", "HTTP 404 gone", std::nullopt).ok());
  EXPECT_EQ(record(clone).job.status, "failed");
  std::string odd = plant("image", "submitting");
  ASSERT_TRUE(retry_or_fail_media_task(*state, odd, "no-such-task", "x", std::nullopt).ok());
  EXPECT_EQ(record(odd).job.status, "failed");
  // A cancellation asked for meanwhile wins over the retry.
  std::string cancelling = plant("image", "cancel_requested");
  ASSERT_TRUE(retry_or_fail_media_task(*state, cancelling, "image-submit", "x", std::nullopt).ok());
  EXPECT_EQ(record(cancelling).job.status, "cancelled");

  EXPECT_TRUE(is_retryable_http_error("Connection CLOSED by peer"));
  EXPECT_TRUE(is_retryable_http_error("HTTP/2 stream error"));
  EXPECT_FALSE(is_retryable_http_error("operation timed out"));
}

// A provider's error text quoting the key it was sent is kept and shown
// without it: retried, dead-lettered or failed, in the attempt, the result,
// the events and the job's view.
TEST_F(MediaJobStore, AProviderErrorThatEchoesAKeyIsKeptWithoutIt) {
  const std::string key = "sk-proj-Echo0123456789abcdefghijkl";
  const std::string error = "HTTP 401: Incorrect API key provided: " + key + ". You can find your key elsewhere.";
  const Json response = {{"error", {{"message", "Incorrect API key provided: " + key}, {"code", "invalid_api_key"}}}};
  std::string retried = plant("image", "submitting");
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(retry_or_fail_media_task(*state, retried, "image-submit", error, response).ok());
  ASSERT_EQ(record(retried).job.status, "dead_lettered");
  std::string failed = plant("image", "submitting");
  ASSERT_TRUE(mark_media_job_failed(*state, failed, error, response).ok());
  for (const std::string& id : {retried, failed}) {
    Result<Json> shown = dispatch_ipc_channel(*state, "generation:get-job", Json{{"jobId", id}});
    ASSERT_TRUE(shown.ok()) << shown.error();
    const std::string text = json_compact_text(*shown);
    EXPECT_EQ(text.find(key), std::string::npos) << text;
    EXPECT_NE(text.find("Incorrect API key provided"), std::string::npos) << text;
  }
  // Nor does any row the jobs' tables keep.
  std::string stored;
  auto handle = db();
  for (const char* sql : {"SELECT COALESCE(last_error, '') || COALESCE(response_json, '') AS t FROM media_job_attempts",
                          "SELECT COALESCE(message, '') || COALESCE(payload_json, '') AS t FROM media_job_events",
                          "SELECT COALESCE(result_json, '') || COALESCE(cancel_reason, '') AS t FROM media_jobs"}) {
    SqliteStatement rows(*handle, sql);
    while (rows.step().value_or(false)) stored += rows.text("t").value_or("");
  }
  EXPECT_NE(stored.find("Incorrect API key provided"), std::string::npos) << stored;
  EXPECT_EQ(stored.find(key), std::string::npos) << stored;
}

// The channels that read and change jobs share the process's connection on
// the space's database: many calls open the file once.
TEST_F(MediaJobStore, ChannelsOpenTheDatabaseOncePerProcess) {
  const fs::path file = (media_runtime_dir(*state).value() / "media_jobs.sqlite").lexically_normal();
  ASSERT_EQ(database_file_open_count(file), 0u);
  std::string id = plant("image", "completed");
  for (int i = 0; i < 40; ++i) {
    for (const char* channel : {"generation:get-job", "generation:get-job-artifacts"}) {
      Result<Json> answer = dispatch_ipc_channel(*state, channel, Json{{"jobId", id}});
      ASSERT_TRUE(answer.ok()) << channel << ": " << answer.error();
    }
    Result<Json> listed = dispatch_ipc_channel(*state, "generation:list-job-summaries", Json::object());
    ASSERT_TRUE(listed.ok()) << listed.error();
  }
  Result<Json> deleted = dispatch_ipc_channel(*state, "generation:delete-job", Json{{"jobId", id}});
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_EQ(database_file_open_count(file), 1u);
}

// Another connection writing all the while (other jobs' tasks do) never
// makes a retry decision fail: a failed one left the job leased by a task
// that had already ended, and its caller waiting for the lease to run out.
TEST_F(MediaJobStore, ARetryDecisionHoldsWhileAnotherConnectionWrites) {
  std::string other = plant("image", "queued");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    auto handle = db();
    for (int i = 0; !stop.load(); ++i)
      exec(*handle, "UPDATE media_jobs SET updated_at = '" + std::to_string(i) + "' WHERE job_id = '" + other + "'");
  });
  int failures = 0;
  std::string first_failure;
  for (int round = 0; round < 60; ++round) {
    std::string id = plant("image", "submitting");
    for (int attempt = 0; attempt < 4; ++attempt) {
      Status decided = retry_or_fail_media_task(*state, id, "image-submit", "provider down", std::nullopt);
      if (!decided.ok() && failures++ == 0) first_failure = decided.error();
    }
  }
  stop.store(true);
  writer.join();
  EXPECT_EQ(failures, 0) << first_failure;
}

TEST_F(MediaJobStore, ExpiredLeasesAreTakenBackByKindAndStatus) {
  std::string expired = "lease_owner = 'o', lease_expires_at = " + std::to_string(now_millis() - 1);
  std::string image = plant("image", "submitting", expired);
  std::string poll = plant("video", "polling", expired + ", provider_task_id = 'task'");
  std::string binding = plant("video", "binding", expired);
  std::string cancelling = plant("image", "cancel_requested", expired);
  std::string live =
      plant("image", "submitting", "lease_owner = 'o', lease_expires_at = " + std::to_string(now_millis() + 600000));
  // The pictures kept for an image attempt go once the recovery ends its
  // job, and stay for a job it queues again.
  auto keep_picture = [&](const std::string& id) {
    fs::path folder = image_attempt_deliveries(*state, record(id)).value()->path();
    testing::write_file(folder / "1.png", "picture");
    return folder;
  };
  fs::path image_kept = keep_picture(image), cancelling_kept = keep_picture(cancelling), live_kept = keep_picture(live);
  ASSERT_TRUE(recover_expired_media_leases(*state).ok());
  const int64_t recovered_at = now_millis();
  EXPECT_FALSE(fs::exists(image_kept));
  EXPECT_FALSE(fs::exists(cancelling_kept));
  EXPECT_TRUE(fs::exists(live_kept / "1.png"));
  EXPECT_EQ(record(image).job.status, "failed");
  EXPECT_EQ(record(image).attempt.last_error, "image stage lease expired");
  MediaJobRecord polled = record(poll);
  EXPECT_EQ(polled.job.status, "polling");
  EXPECT_FALSE(polled.attempt.lease_owner);
  // Its next poll put off past the recovery, not at once.
  EXPECT_GT(*polled.attempt.next_poll_at, recovered_at);
  EXPECT_EQ(record(binding).attempt.last_error, "video stage lease expired");
  EXPECT_EQ(record(cancelling).job.status, "cancelled");
  EXPECT_EQ(record(live).job.status, "submitting");

  // At start-up every lease is an earlier run's: the work is counted as a
  // failed try and queued again.
  ASSERT_TRUE(recover_expired_media_leases(*state, true).ok());
  MediaJobRecord requeued = record(live);
  EXPECT_EQ(requeued.job.status, "queued");
  EXPECT_EQ(requeued.attempt.last_error, "interrupted by restart");
  EXPECT_TRUE(requeued.attempt.retry_not_before_at);
  EXPECT_TRUE(fs::exists(live_kept / "1.png"));
}

TEST_F(MediaJobStore, TwoHourOldVideoJobsFailWithOrWithoutAProviderTask) {
  std::string old = std::to_string(now_millis() - 7'200'001);
  std::string young = std::to_string(now_millis() - 60'000);
  std::string lapsed = plant("video", "queued", "created_at = '" + old + "'", old);
  // A poll that never hears "ready" ends as well.
  std::string tasked = plant("video", "polling", "created_at = '" + old + "', provider_task_id = 't'", old);
  std::string polling = plant("video", "polling", "created_at = '" + young + "', provider_task_id = 't'", young);
  std::string leased = plant("video", "queued", "created_at = '" + old + "', lease_owner = 'o'", old);
  std::string unreadable = plant("video", "queued", "created_at = 'soon'", "soon");
  ASSERT_TRUE(fail_timed_out_video_jobs(*state).ok());
  EXPECT_EQ(record(lapsed).job.status, "failed");
  EXPECT_EQ(record(lapsed).job.result.value()["reason"], "timeout");
  EXPECT_EQ(record(lapsed).attempt.last_error, "视频生成超时：2 小时内未拿到服务端任务，已停止排队。");
  MediaJobRecord ended = record(tasked);
  EXPECT_EQ(ended.job.status, "failed");
  EXPECT_EQ(ended.job.result.value()["reason"], "timeout");
  EXPECT_EQ(ended.job.result.value()["providerTaskId"], "t");
  EXPECT_EQ(ended.attempt.last_error, "视频生成超时：服务端任务 2 小时内未完成，已停止轮询。");
  EXPECT_EQ(record(polling).job.status, "polling");
  for (const auto& id : {leased, unreadable}) EXPECT_EQ(record(id).job.status, "queued") << id;
}

TEST_F(MediaJobStore, AnHttp404OnAVideoTaskFailsTheJobAtOnce) {
  const std::string gone = "[http://127.0.0.1:9/v1/tasks/t] HTTP 404 <empty>";
  struct Case {
    const char* kind;
    const char* status;
    const char* task_kind;
    std::string error;
    const char* after;
  };
  const Case cases[] = {
      {"video", "polling", "video-poll", gone, "failed"},
      {"video", "submitting", "video-submit", "[http://127.0.0.1:9/v1/videos/generations/async] HTTP 404 {}", "failed"},
      {"video", "downloading", "video-download", "media download failed: http 404", "failed"},
      {"video_sequence", "submitting", "video-sequence-submit", gone, "failed"},
      // Other errors of a poll with a provider task are retried.
      {"video", "polling", "video-poll", "[http://127.0.0.1:9/v1/tasks/t] HTTP 500 <empty>", "polling"},
      // The image table keeps its retries.
      {"image", "submitting", "image-submit", "HTTP 404 gone", "queued"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.task_kind) + ": " + c.error);
    std::string id = plant(c.kind, c.status, "provider_task_id = 't'");
    ASSERT_TRUE(retry_or_fail_media_task(*state, id, c.task_kind, c.error, std::nullopt).ok());
    MediaJobRecord after = record(id);
    EXPECT_EQ(after.job.status, c.after);
    EXPECT_EQ(after.attempt.last_error, c.error);
  }
}

// A reference or sample outside the workspace is refused again on every
// try, as is any of the app's own refusals: the job fails at once with it,
// whatever its task, and a provider's passing failure beside it is still
// retried.
TEST_F(MediaJobStore, ARefusedReferenceFailsTheJobAtOnce) {
  const std::string refused = std::string(kReferenceOutsideWorkspace) + "/home/someone/Documents/a.png";
  const std::string kLinkRefused = "「/ws/.zarvo/media-runtime/image-deliveries」是一个链接";
  struct Case {
    const char* kind;
    const char* task_kind;
    std::string error;
    const char* after;
    ErrorKind error_kind = ErrorKind::General;
  };
  const Case cases[] = {
      {"image", "image-submit", "图片生成请求失败：" + refused, "failed"},
      {"voice_clone", "voice-clone-submit", refused, "failed"},
      {"audio", "audio-submit", refused, "failed"},
      {"video", "video-submit", refused, "failed"},
      {"image", "image-submit", "Image generation failed: HTTP 500", "queued"},
      // The app's own refusal (a link in place of the folder the pictures or
      // speech go to) is its answer on every try as well.
      {"image", "image-submit", kLinkRefused, "failed", ErrorKind::Refused},
      {"audio", "audio-submit", kLinkRefused, "failed", ErrorKind::Refused},
      {"image", "image-submit", kLinkRefused, "queued"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.task_kind) + ": " + c.error);
    std::string id = plant(c.kind, "submitting", "provider_task_id = NULL");
    ASSERT_TRUE(retry_or_fail_media_task(*state, id, c.task_kind, c.error, std::nullopt, c.error_kind).ok());
    MediaJobRecord after = record(id);
    EXPECT_EQ(after.job.status, c.after);
    EXPECT_EQ(after.attempt.last_error, c.error);
  }
}

MediaJobRecord candidate(const std::string& id, const std::string& mode, const std::string& priority,
                         const std::string& provider = "p") {
  MediaJobRecord r;
  r.job.job_id = id;
  r.job.queue_mode = mode;
  r.job.priority = priority;
  r.job.provider_key = provider;
  return r;
}

TEST(MediaRuntimeSlots, ClaimsTakeTheLanesInTurnAndSlotsPerProvider) {
  std::vector<MediaJobRecord> list;
  for (int i = 0; i < 10; ++i) list.push_back(candidate("ai" + std::to_string(i), "ai_generation", "interactive"));
  for (int i = 0; i < 10; ++i) list.push_back(candidate("free" + std::to_string(i), "free_creation", "interactive"));
  for (int i = 0; i < 10; ++i) list.push_back(candidate("bg" + std::to_string(i), "ai_generation", "other"));
  auto ordered = order_media_claim_candidates(list);
  ASSERT_EQ(ordered.size(), 24u);
  std::vector<std::string> first;
  for (size_t i = 0; i < 9; ++i) first.push_back(ordered[i].job.job_id);
  EXPECT_EQ(first, (std::vector<std::string>{"free0", "free1", "free2", "free3", "free4", "ai0", "ai1", "ai2", "bg0"}));

  MediaRuntimeSlots slots;
  MediaJobRecord blank = candidate("x", "ai_generation", "interactive", "  ");
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(take_media_runtime_slot(slots, blank, "voice-clone-submit"));
  EXPECT_FALSE(take_media_runtime_slot(slots, blank, "voice-clone-submit"));
  EXPECT_EQ(slots.voice_clone_submit_per_provider.count("default"), 1u);
  MediaJobRecord other = candidate("y", "ai_generation", "interactive", "q");
  EXPECT_TRUE(take_media_runtime_slot(slots, other, "voice-clone-submit"));
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(take_media_runtime_slot(slots, other, i % 2 ? "video-submit" : "video-sequence-submit"));
  EXPECT_FALSE(take_media_runtime_slot(slots, other, "video-submit"));
  EXPECT_FALSE(take_media_runtime_slot(slots, other, "no-such-task"));
  release_media_runtime_slot(slots, blank, "voice-clone-submit");
  release_media_runtime_slot(slots, blank, "voice-clone-submit");
  release_media_runtime_slot(slots, blank, "voice-clone-submit");
  EXPECT_EQ(slots.voice_clone_submit_per_provider.count("default"), 0u);

  std::map<std::string, uint32_t> counts{{"a", 3}, {"b", 1}};
  release_provider_count(counts, "a");
  release_provider_count(counts, "b");
  release_provider_count(counts, "c");
  EXPECT_EQ(counts, (std::map<std::string, uint32_t>{{"a", 2}}));
}

TEST(MediaRuntimeUtils, NumbersUnderSeveralKeysAndConcatLines) {
  EXPECT_EQ(first_number_field(Json{{"a", " 2.5 "}, {"b", 7}}, {"a", "b"}), 2.5);
  EXPECT_EQ(first_number_field(Json{{"a", "word"}, {"b", 7}}, {"a", "b"}), 7.0);
  EXPECT_FALSE(first_number_field(Json::array({1}), {"a"}));
  EXPECT_EQ(first_integer_field(Json{{"d", " +16 "}}, {"d"}), 16);
  EXPECT_FALSE(first_integer_field(Json{{"d", "1.5"}}, {"d"}));
  EXPECT_EQ(concat_list_entry("/m/seg-1.mp4"), "file '/m/seg-1.mp4'\n");
  EXPECT_EQ(concat_list_entry("/m/a\\b'c"), "file '/m/a\\\\b\\'c'\n");
}

}  // namespace
}  // namespace zarvo
