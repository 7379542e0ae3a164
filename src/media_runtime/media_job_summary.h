// The compact summary of one media job for the job panels: its title, its
// one-line summary and what happened last, with the job's and its current
// attempt's columns. Built as a tree from the rows, or written as its compact
// text straight from a listing's columns; both give the same text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"
#include "media_runtime/media_job_records.h"

namespace zarvo {

// The members made from more than one column.
struct MediaJobSummaryTexts {
  std::string title;
  std::string summary;
  std::string latest_text;
  // Never negative.
  int64_t artifact_count = 0;
};

// `result` is the stored result (none when absent or not JSON); it is read
// only when the attempt has no `last_error`.
MediaJobSummaryTexts media_job_summary_texts(std::string_view kind, std::string_view status, const Json& request,
                                             const std::optional<Json>& result,
                                             const std::optional<std::string_view>& last_error, int64_t artifact_count);

// The summary of one job from its row, its current attempt (only the number,
// status and last error are read) and its artifact count.
Json build_media_job_summary(const MediaJobRow& job, const MediaJobAttemptRow& attempt, int64_t artifact_count);

// The columns a summary shows, as a listing reads them in place.
struct MediaJobSummaryColumns {
  std::string_view job_id, kind, source, queue_mode, priority, status, provider_key;
  std::optional<std::string_view> provider_model, owner_session_id, project_id, manuscript_path, video_project_path,
      cancel_reason, archived_at, archive_reason;
  std::string_view created_at, updated_at;
  std::optional<std::string_view> completed_at;
  int64_t attempt_no = 1;
  std::string_view attempt_status;
  std::optional<std::string_view> last_error;
};

// Appends the summary's compact text, as write_json_compact writes the tree
// of build_media_job_summary for the same job.
void write_media_job_summary(std::string& out, const MediaJobSummaryColumns& columns,
                             const MediaJobSummaryTexts& texts);

}  // namespace zarvo
