// Follow-ups of background media jobs: a job submitted from a chat session
// leaves a "media-followup" runtime task; every pass of the media runtime
// looks at the active ones and, exactly once each, posts the finished
// pictures or video (or the failure, a partial result, a time-out) into that
// session as one agent turn, with progress notices while images arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct RuntimeTask;

// One agent turn in the owner session with `prompt` as its message (not
// stored as the person's message), started as the work of whoever started
// the job (`from_local_program`: a local program did); installed at
// start-up by the chat side.
using MediaFollowupDelivery =
    std::function<Status(AppState&, const std::string& session_id, const std::string& prompt, bool from_local_program)>;
void install_media_followup_delivery(MediaFollowupDelivery delivery);

struct MediaFollowupRecord {
  std::string task_id;
  std::string session_id;
  std::string job_id;
  std::string kind;
  std::string progress_notification_status;
  uint64_t expected_count = 1;
  uint64_t progress_notified_count = 0;
  int64_t progress_retry_not_before = 0;
  int64_t created_at = 0;
  // A local program started the work that submitted the job (stored with
  // the task as "startedByLocalProgram"): its turns run as that program's.
  bool from_local_program = false;
};

std::string normalize_media_followup_kind(std::string_view kind);
std::string media_kind_label(std::string_view kind);
std::string media_kind_unit_word(std::string_view kind);

// The registered follow-up: {"success", "taskId", "status", "jobId", "kind",
// "expectedCount", "taskType"}. `from_local_program`: who started the work
// that submitted the job, kept with the task for every turn it leads to.
Result<std::optional<Json>> register_media_followup(AppState& state, const std::string& runtime_mode,
                                                    const std::string& session_id, const std::string& job_id,
                                                    const std::string& kind, int64_t expected_count,
                                                    bool from_local_program);
std::optional<MediaFollowupRecord> read_media_followup_record(const RuntimeTask& task);
Result<std::vector<MediaFollowupRecord>> list_active_media_followups(AppState& state);

// The prompts of the four message forms and the artifacts' Markdown.
std::string media_followup_failure_prompt(std::string_view kind, std::string_view job_id, std::string_view reason);
std::string media_followup_result_prompt(std::string_view kind, std::string_view job_id, const Json& artifacts);
std::string media_followup_partial_prompt(std::string_view kind, std::string_view job_id, const Json& artifacts,
                                          uint64_t expected, std::string_view reason);
std::string media_followup_progress_prompt(std::string_view kind, std::string_view job_id, const Json& artifacts,
                                           uint64_t completed, uint64_t expected);
std::string render_media_artifacts_markdown(std::string_view kind, const Json& artifacts);

// One pass over the active follow-ups (the media runtime runs it every tick).
// Deliveries start on the blocking pool and are not waited for.
Status send_media_followup_message(AppState& state);

// At start-up: a follow-up an exit left "notifying" is active again, and a
// progress notice left "sending" idle, so each result reaches the chat once.
Status resume_interrupted_media_followups(AppState& state);

}  // namespace zarvo
