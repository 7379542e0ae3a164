// Changing a job from outside the runtime's claims (retry, cancel, archive),
// the two final marks the tasks use, waiting for a job, and generating an
// image or a video through a job.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kMediaJobNotFound = "media job not found";
inline constexpr const char* kMediaJobAlreadyActive = "media job is already active";
inline constexpr int64_t kDefaultMediaAwaitTimeoutMs = 1'800'000;
// A wait for a job, or a channel's media work, that the program's end cut.
inline constexpr const char* kMediaWorkEndedText = "程序正在退出，媒体任务将在下次启动后继续";

Result<Json> retry_media_job(AppState& state, std::string_view job_id);
Result<Json> cancel_media_job(AppState& state, std::string_view job_id);
Result<Json> archive_media_job(AppState& state, std::string_view job_id);

Status mark_media_job_cancelled(AppState& state, std::string_view job_id, std::string_view message);
Status mark_media_job_failed(AppState& state, std::string_view job_id, std::string_view message,
                             const std::optional<Json>& payload);

// Asked between looks whether the caller gave up (its turn was cancelled).
using MediaWaitCancelled = std::function<bool()>;

// The finished job's view; its failure text for a failed, cancelled or
// dead-lettered job; "media job timed out after <n>ms"; "media job wait
// cancelled" once `cancelled` answers true; kMediaWorkEndedText once the
// program ends. Blocks the calling thread.
Result<Json> await_media_job(const AppState& state, std::string_view job_id, int64_t timeout_ms,
                             const MediaWaitCancelled& cancelled = {});

// "image-gen:generate" / "video-gen:generate" through a job: creates it,
// waits for it (two hours at most) and answers its assets.
Result<Json> generate_via_media_job(AppState& state, std::string_view channel, const Json& payload,
                                    const MediaWaitCancelled& cancelled = {});

}  // namespace zarvo
