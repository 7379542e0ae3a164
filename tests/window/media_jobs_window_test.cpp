// The 生成 view's tab 生成任务 in the real window under Xvfb, against a fake official
// image endpoint: a stored failed job shows its Chinese lead and reason (the
// provider's text behind 详情) and its title and time in the detail; a job
// submitted meanwhile appears, its bar moves and its first picture shows;
// 取消 and 重试 change its row until it completes, and the notice of its
// 取消 stays out of the failed job's detail.
#include <gtest/gtest.h>

#include <regex>
#include <set>


#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "media_runtime/fake_image_endpoint.h"
#include "media_runtime/media_job_db.h"
#include "helpers/sqlite_statement.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(MediaJobsWindow, ListsFollowsCancelsAndRetriesJobs) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeImageEndpoint endpoint;
  // The first picture at once, the second slowly (the cancel comes first),
  // then the two the retried attempt still lacks.
  endpoint.script({{.status = 200}, {.status = 200, .delay_ms = 4000}, {}, {}, {}});
  testing::change_stored_home(env, [&](AppState& state) {
    ASSERT_TRUE(edit_store(state, [&](AppStore& store) {
      Json& settings = store_settings(store);
      settings["zarvo_official_base_url"] = endpoint.base_url();
      settings["image_endpoint"] = endpoint.base_url() + "/zarvo/v1";
      settings["image_model"] = "gpt-image-1";
      return true;
    }));
    // A job an earlier run could not hand to its provider.
    auto db = open_media_jobs_db(state);
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(sqlite_exec(**db,
                            "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
                            "request_json, current_attempt_no, created_at, updated_at, completed_at) VALUES "
                            "('media-job-1700000000000', 'audio', 'tool', 'ai_generation', 'interactive', 'failed', "
                            "'voice', '{\"title\":\"旁白\"}', 1, '1700000000000', '1700000000000', '1700000000000');"
                            "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, idempotency_key, "
                            "last_error, created_at, updated_at) VALUES ('media-job-attempt-1700000000000', "
                            "'media-job-1700000000000', 1, 'failed', 'k', 'provider refused the voice', "
                            "'1700000000000', '1700000000000');"
                            // An earlier job of the same voice that read alike.
                            "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
                            "request_json, current_attempt_no, created_at, updated_at, completed_at) VALUES "
                            "('media-job-1699999400000', 'audio', 'tool', 'ai_generation', 'interactive', 'failed', "
                            "'voice', '{\"title\":\"旁白\"}', 1, '1699999400000', '1699999400000', '1699999400000');"
                            "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, idempotency_key, "
                            "last_error, created_at, updated_at) VALUES ('media-job-attempt-1699999400000', "
                            "'media-job-1699999400000', 1, 'failed', 'k0', 'provider refused the voice', "
                            "'1699999400000', '1699999400000')")
                    .ok());
  });

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=media-jobs", 120);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the media jobs view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  // The same word as the 生成 box says of a failed job.
  EXPECT_EQ(result["failedText"], "生成失败：生成服务没有完成这次请求") << line;
  EXPECT_EQ(result["failedDetail"], "provider refused the voice") << line;
  const std::string heading = result.value("detailHeading", "");
  EXPECT_EQ(heading.rfind("旁白 · ", 0), 0u) << line;
  EXPECT_EQ(heading.find("media-job"), std::string::npos) << line;
  EXPECT_EQ(result["detailError"], "生成服务没有完成这次请求") << line;
  // Two jobs that read alike tell themselves apart by when each was updated.
  const std::regex updated("更新于 \\d{4}/\\d{1,2}/\\d{1,2} \\d{2}:\\d{2}:\\d{2}");
  ASSERT_TRUE(result["alikeWhen"].is_array()) << line;
  ASSERT_EQ(result["alikeWhen"].size(), 2u) << line;
  for (const Json& when : result["alikeWhen"])
    EXPECT_TRUE(when.is_string() && std::regex_match(when.get<std::string>(), updated)) << line;
  EXPECT_NE(result["alikeWhen"][0], result["alikeWhen"][1]) << line;
  EXPECT_EQ(result["submitted"], true) << line;
  EXPECT_EQ(result["appeared"], true) << line;
  EXPECT_EQ(result["firstPicture"], true) << line;
  EXPECT_EQ(result["cancelled"], true) << line;
  EXPECT_EQ(result["selectedAfterCancel"], "media-job-1700000000000") << line;
  EXPECT_TRUE(result["foreignNotice"].is_null()) << line;
  EXPECT_EQ(result["requeued"], true) << line;
  EXPECT_EQ(result["completed"], true) << line;
  ASSERT_TRUE(result["barSeen"].is_array()) << line;
  EXPECT_GE(result["barSeen"].size(), 2u) << line;
  // The retried job shows its three pictures: the one the cancelled run
  // saved, still the job's, and the two the retry asked for.
  EXPECT_EQ(result["pictures"], 3) << line;
  EXPECT_NE(std::find(result["events"].begin(), result["events"].end(), Json("已完成")), result["events"].end())
      << line;
  // 媒体库 holds the job's three pictures, each under a name of its own;
  // the provider was asked for the two missing ones only (two requests of
  // the first run, the second's answer coming after the cancel).
  ASSERT_TRUE(result["libraryTitles"].is_array()) << line;
  const std::vector<std::string> titles = result["libraryTitles"].get<std::vector<std::string>>();
  EXPECT_EQ(titles.size(), 3u) << line;
  EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), titles.size()) << line;
  EXPECT_EQ(endpoint.requests(), 4) << line;
}

}  // namespace
}  // namespace zarvo
