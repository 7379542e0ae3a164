// Start-up's look at finished videos' partial downloads: the partial of a
// job still downloading stays for its resume, those of a finished job and of
// no job go, and a person's file or one written since the process began
// stays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app_state/workspace.h"
#include "media_runtime/media_job_db.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/video_download_partials.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

void plant_job(AppState& state, const std::string& id, const std::string& status) {
  auto db = open_media_jobs_db(state).value();
  ASSERT_TRUE(sqlite_exec(*db,
                          "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
                          "request_json, current_attempt_no, created_at, updated_at) VALUES ('" +
                              id + "', 'video', 'tool', 'ai_generation', 'interactive', '" + status +
                              "', 'zarvo-official', '{}', 1, '1700000000123', '1700000000123')")
                  .ok());
}

TEST(VideoDownloadPartials, OnlyTheDownloadsNoJobResumesGo) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  plant_job(*state, "media-job-1700000000001", "downloading");
  plant_job(*state, "media-job-1700000000002", "completed");
  const fs::path generated = workspace_media_dir(*state).value() / "generated";
  const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const fs::path resumed = generated / "media-1700000000001.mp4.tmp";
  const fs::path finished = generated / "media-1700000000002.mp4.tmp";
  const fs::path orphan = generated / "media-1700000000003.mp4.tmp";
  const fs::path own = generated / "holiday.mp4.tmp";
  for (const fs::path& file : {resumed, finished, orphan, own}) {
    testing::write_file(file, "partial");
    fs::last_write_time(file, earlier);
  }
  EXPECT_EQ(remove_abandoned_video_downloads(*state), 2u);
  EXPECT_TRUE(fs::exists(resumed));
  EXPECT_FALSE(fs::exists(finished));
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_TRUE(fs::exists(own));
  // One written since this process began may be a download going on.
  testing::write_file(orphan, "partial");
  EXPECT_EQ(remove_abandoned_video_downloads(*state), 0u);
  EXPECT_TRUE(fs::exists(orphan));
}

}  // namespace
}  // namespace zarvo
