// What the runtime does with work that went wrong: expired leases taken
// back, video jobs that never reached a provider failed after two hours, and
// a task's failure retried with back-off, dead-lettered or failed.
#pragma once

#include <optional>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// How long a video job may wait for its provider before it fails.
inline constexpr int64_t kVideoTimeoutMs = 7'200'000;

// Takes back attempts whose lease expired (all leased ones when
// `every_lease` is set: at start-up no task of this process holds one).
Status recover_expired_media_leases(AppState& state, bool every_lease = false);
Status fail_timed_out_video_jobs(AppState& state);

// The retry decision after a task's failure (`kind`, the failure's kind
// where the caller has it: a refusal of a video task's address ends it).
Status retry_or_fail_media_task(AppState& state, std::string_view job_id, std::string_view task_kind,
                                std::string_view error, const std::optional<Json>& response,
                                ErrorKind kind = ErrorKind::General);

// The delay before the next attempt after `retries` earlier ones.
int64_t media_retry_delay_ms(std::string_view task_kind, int64_t retries);
bool is_retryable_http_error(std::string_view text);

}  // namespace zarvo
