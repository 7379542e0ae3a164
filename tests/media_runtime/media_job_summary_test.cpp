// The job summaries a listing writes as text, against the summary tree built
// from each job's row, its current attempt and its artifact count, over jobs
// of every kind of value a column may hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/json_prewritten.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_queries.h"
#include "media_runtime/media_job_summary.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "helpers/sqlite_statement.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::TempEnv;

struct PlantedJob {
  std::string kind = "image";
  std::string status = "queued";
  std::string request_json = "{}";
  std::optional<std::string> result_json;
  std::optional<std::string> last_error;
  std::optional<std::string> optional_text;  // every optional job column
  std::string attempt_status = "queued";
  int64_t attempt_no = 1;
  int artifacts = 0;
};

class MediaJobSummaries : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  void TearDown() override {
    if (state) stop_media_runtime(*state);
  }

  // Written straight into the tables, so no runtime task touches the job.
  std::string plant(const PlantedJob& j, int order) {
    std::string id = "media-job-" + std::to_string(1000 + order);
    std::string at = std::to_string(1700000000000 + order);
    auto db = open_media_jobs_db(*state).value();
    SqliteStatement job(*db,
                        "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
                        "provider_model, request_json, result_json, project_id, manuscript_path, video_project_path, "
                        "owner_session_id, current_attempt_no, cancel_reason, archived_at, archive_reason, created_at, "
                        "updated_at, completed_at) VALUES (?1, ?2, 'tool', 'ai_generation', 'interactive', ?3, 'p', ?4, "
                        "?5, ?6, ?4, ?4, ?4, ?4, ?7, ?4, NULL, ?4, ?8, ?8, ?4)");
    job.bind(1, id).bind(2, j.kind).bind(3, j.status).bind(4, j.optional_text).bind(5, j.request_json);
    job.bind(6, j.result_json).bind(7, j.attempt_no).bind(8, at);
    EXPECT_TRUE(job.run().ok()) << id;
    SqliteStatement attempt(*db,
                            "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, idempotency_key, "
                            "last_error, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'k', ?5, ?6, ?6)");
    attempt.bind(1, id + "-a").bind(2, id).bind(3, j.attempt_no).bind(4, j.attempt_status).bind(5, j.last_error);
    attempt.bind(6, at);
    EXPECT_TRUE(attempt.run().ok()) << id;
    for (int i = 0; i < j.artifacts; ++i) EXPECT_TRUE(insert_media_job_artifact(*db, id, {.kind = "media"}).ok()) << id;
    return id;
  }

  // The summary tree of one job from its rows.
  Json built(const std::string& id) {
    auto db = open_media_jobs_db(*state).value();
    MediaJobRecord record = *load_media_job_row(*db, id).value();
    return build_media_job_summary(record.job, record.attempt, count_media_job_artifacts(*db, id).value());
  }

  TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(MediaJobSummaries, TheWrittenListingIsTheTextOfEachJobsSummaryTree) {
  std::string long_prompt;
  for (int i = 0; i < 120; ++i) long_prompt += i % 3 ? "风" : "😀";
  std::vector<PlantedJob> jobs = {
      {.request_json = R"({"imagePlanItems":[1,2,3,4],"prompt":")" + long_prompt + R"("})", .artifacts = 2},
      {.request_json = R"({"imagePlanItems":[1,2,3,4]})", .artifacts = 4},
      {.request_json = R"({"count":3})", .result_json = R"({"progress":{"completedImages":1,"expectedImages":3}})"},
      {.request_json = R"({"count":-2})", .result_json = R"({"progress":{"completedImages":-1}})", .artifacts = 1},
      {.status = "completed",
       .request_json = R"({"count":2,"title":"  海边 \"风筝\"  "})",
       .result_json = R"({"error":"部分失败\n第二张"})",
       .artifacts = 1},
      {.kind = "video",
       .status = "failed",
       .request_json = R"({"compiledPrompt":"a\\b\u0001c/d"})",
       .result_json = R"({"error":"ignored"})",
       .last_error = "http 404: \"gone\"\t",
       .attempt_status = "failed"},
      {.kind = "video",
       .status = "polling",
       .result_json = "not json",
       .optional_text = "路径/一 \"x\" \\ \u001f",
       .attempt_status = "polling",
       .attempt_no = 3},
      {.kind = "audio", .status = "weird", .request_json = "not json", .result_json = "null"},
      {.kind = "voice_clone",
       .status = "cancel_requested",
       .request_json = R"([1,2])",
       .result_json = R"({"error":7})",
       .optional_text = ""},
      {.status = "downloading",
       .request_json = R"({"prompt":"   ","compiledPrompt":" 只有这个 ","count":1})",
       .result_json = R"({"progress":{"completedImages":2,"expectedImages":2}})",
       .artifacts = 3},
      {.request_json = R"({"count":2.5,"imagePlanItems":{"a":1}})",
       .result_json = R"({"progress":[1,2]})",
       .artifacts = 1},
      {.request_json = R"({"count":5})", .result_json = R"({"progress":"half","error":"停在一半"})", .artifacts = 2},
  };
  std::vector<std::string> ids;
  for (size_t i = 0; i < jobs.size(); ++i) ids.push_back(plant(jobs[i], static_cast<int>(i)));

  auto answer = list_media_job_summaries(*state, Json{{"limit", 200}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  Json expected_items = Json::array();
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) expected_items.push_back(built(*id));
  Json expected = {{"success", true}, {"items", expected_items}};
  // Byte for byte the reply the tree would have given, and the same tree.
  EXPECT_EQ(json_compact_text(*answer), json_compact_text(expected));
  Json expanded = json_with_prewritten_expanded(*answer);
  ASSERT_EQ(expanded["items"].size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids.rbegin()[i]);
    EXPECT_EQ(expanded["items"][i], expected_items[i]);
  }
  EXPECT_EQ(expanded["items"][ids.size() - 1]["title"], "图片生成 · 4 张");
  EXPECT_EQ(expanded["items"][ids.size() - 1]["latestText"], "已生成 2/4 张");
  EXPECT_EQ(expanded["items"][ids.size() - 5]["title"], "海边 \"风筝\"");
  EXPECT_EQ(expanded["items"][ids.size() - 6]["latestText"], "http 404: \"gone\"\t");

  // Filters and an empty page write the same way.
  EXPECT_EQ(json_compact_text(*list_media_job_summaries(*state, Json{{"kind", "video"}})),
            json_compact_text(Json{{"success", true}, {"items", {built(ids[6]), built(ids[5])}}}));
  EXPECT_EQ(json_compact_text(*list_media_job_summaries(*state, Json{{"kind", "none"}})),
            R"({"items":[],"success":true})");
}

TEST_F(MediaJobSummaries, AJobWithoutItsCurrentAttemptFailsTheListing) {
  std::string id = plant({.attempt_no = 2}, 0);
  auto db = open_media_jobs_db(*state).value();
  ASSERT_TRUE(sqlite_exec(*db, "UPDATE media_jobs SET current_attempt_no = 3").ok());
  auto answer = list_media_job_summaries(*state, Json::object());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "attempt missing for job " + id);
}

}  // namespace
}  // namespace zarvo
