#include "support/planted_media_jobs.h"

#include <gtest/gtest.h>

#include "helpers/sqlite_statement.h"
#include "helpers/time_ids.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"

namespace zarvo::testing {

std::string plant_image_job(AppState& state, const std::string& status, int artifacts) {
  std::string id = timestamped_id("media-job");
  auto db = open_media_jobs_db(state).value();
  EXPECT_TRUE(sqlite_exec(*db,
                          "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, "
                          "provider_key, request_json, current_attempt_no, created_at, updated_at) VALUES ('" +
                              id + "', 'image', 'tool', 'ai_generation', 'interactive', '" + status +
                              "', 'p', '{}', 1, '1', '1');"
                              "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, "
                              "idempotency_key, last_error, created_at, updated_at) VALUES ('a-" +
                              id + "', '" + id + "', 1, '" + status + "', 'k', " +
                              (status == "failed" ? "'provider refused'" : "NULL") + ", '1', '1')")
                  .ok());
  for (int i = 0; i < artifacts; ++i)
    EXPECT_TRUE(insert_media_job_artifact(*db, id,
                                          {.kind = "media",
                                           .absolute_path = "/tmp/pic-" + std::to_string(i) + ".png",
                                           .mime_type = "image/png",
                                           .metadata = Json{{"title", "图 [" + std::to_string(i) + "]"}}})
                    .ok());
  return id;
}

}  // namespace zarvo::testing
