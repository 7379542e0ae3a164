// The video-sequence-submit task.
#include "media_runtime/video_sequence_task.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "app_state/workspace.h"
#include "helpers/held_output_file.h"
#include "core/atomic_file.h"
#include "core/cancel_scope.h"
#include "file_refs/opened_files.h"
#include "helpers/content_tools.h"
#include "helpers/error_text.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "http_utils/http_helpers.h"
#include "media_providers/reference_file_gate.h"
#include "media_runtime/job_reference_seals.h"
#include "media_runtime/job_cancel_watch.h"
#include "media_runtime/media_bytes_fetch.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_transitions.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_lease_recovery.h"
#include "media_runtime/media_runtime_utils.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/speech_tasks.h"
#include "media_runtime/video_generation_body.h"
#include "media_runtime/video_provider_exchange.h"
#include "media_runtime/video_provider_readers.h"
#include "media_runtime/video_request_inputs.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSegmentDeadlineMs = 7'200'000;
constexpr auto kSegmentPollPause = std::chrono::milliseconds(2500);
constexpr uint64_t kSubmitTimeoutSeconds = 120;
constexpr auto kVideoMergeTimeLimit = std::chrono::minutes(30);
constexpr size_t kMostErrorOutput = 64 * 1024;

int64_t clamp_seconds(std::optional<int64_t> seconds) { return seconds ? std::clamp<int64_t>(*seconds, 1, 15) : 15; }

// Sends one segment and waits for it: its inline data or location and the answer.
struct ReadySegment {
  std::optional<std::string> inline_base64, location;
  Json response;
};

Result<ReadySegment> generate_segment(const VideoProvider& provider, const Json& segment,
                                      const ReferenceFileGate& gate) {
  std::string url = trim_trailing_slashes(trim_text(provider.endpoint.endpoint));
  if (!url.ends_with("/videos/generations/async")) url += "/videos/generations/async";
  // A local reference is read only as a regular file of the workspace.
  ZARVO_TRY_ASSIGN(Json body, build_video_generation_body(provider.endpoint.endpoint, provider.model, segment, gate));
  ZARVO_TRY_ASSIGN(CurlJsonResponse response,
                   video_provider_exchange("POST", url, provider, body, kSubmitTimeoutSeconds));
  if (response.status < 200 || response.status > 299) return Error{video_http_failure(url, response)};
  const Json& answer = response.body;
  const Json& node = provider_result_node(answer);
  if (node.is_object() && node.contains("b64_json") && node["b64_json"].is_string())
    return ReadySegment{node["b64_json"].get<std::string>(), std::nullopt, answer};
  if (auto location = find_media_result_location(answer)) return ReadySegment{std::nullopt, *location, answer};
  auto task = find_task_id(answer);
  if (!task) return Error{"视频片段任务创建失败：provider 未返回 taskId。"};
  auto status_url = find_status_url(answer);
  int64_t deadline = now_millis() + kSegmentDeadlineMs;
  while (true) {
    if (now_millis() > deadline) return Error{"video sequence segment timed out while polling provider"};
    std::this_thread::sleep_for(kSegmentPollPause);
    if (cancel_requested()) return Error{kWorkStoppedText};
    ZARVO_TRY_ASSIGN(VideoPollOutcome outcome, query_video_generation_task(provider, *task, status_url));
    if (outcome.kind == VideoPollOutcome::Kind::Failed) return Error{*outcome.message};
    if (outcome.kind == VideoPollOutcome::Kind::Ready)
      return ReadySegment{outcome.inline_base64, outcome.download_url, outcome.response};
  }
}

Status complete_video_sequence_job(AppState& state, const MediaJobRecord& job, const Json& result, const Json& asset) {
  const std::string& id = job.job.job_id;
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, id));
    if (!loaded) return {};
    if (loaded->job.status == kMediaJobCancelRequested || loaded->job.status == kMediaJobCancelled) {
      db.reset();
      if (loaded->job.status == kMediaJobCancelRequested)
        return mark_media_job_cancelled(state, id, "User requested cancellation");
      return {};
    }
    auto text = [](const Json& value, const char* key) -> std::optional<std::string> {
      if (value.is_object() && value.contains(key) && value[key].is_string()) return value[key].get<std::string>();
      return std::nullopt;
    };
    MediaJobArtifactInput artifact{.kind = "media"};
    artifact.relative_path = text(result, "relativePath");
    if (!artifact.relative_path) artifact.relative_path = text(asset, "relativePath");
    artifact.absolute_path = text(result, "path");
    if (!artifact.absolute_path) artifact.absolute_path = text(asset, "absolutePath");
    artifact.mime_type = "video/mp4";
    artifact.preview_url = text(asset, "previewUrl");
    artifact.metadata = asset;
    ZARVO_TRY_STATUS(
        complete_media_job(*db, *loaded, result, "Video sequence generation completed", result, {artifact}));
  }
  emit_media_job_updated(state, id);
  return {};
}

Status run_video_sequence_task(AppState& state, const MediaJobRecord& job) {
  const std::string& id = job.job.job_id;
  ZARVO_TRY_STATUS(clear_sequence_artifacts(state, id, "media", "video_segment", "video-sequences"));
  ZARVO_TRY_ASSIGN(std::vector<Json> segments, parse_video_sequence_segments(job.job.request));
  if (segments.size() < 2) return Error{"video sequence requires more than one segment"};
  ZARVO_TRY_ASSIGN(fs::path media, workspace_media_dir(state));
  size_t total = segments.size();
  std::vector<fs::path> files;
  Json summaries = Json::array();
  // A cancel stops the segment's polling and transfer within a second.
  JobCancelWatch watch(state, id);
  for (size_t i = 0; i < total; ++i) {
    ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
    if (cancelled) return {};
    const Json& segment = segments[i];
    if (is_video_retalk_request(segment, job.job.provider_model))
      return Error{"video sequence does not support VideoRetalk segments yet"};
    ZARVO_TRY_ASSIGN(VideoProvider provider, video_provider_for(state, segment, job.job.provider_model));
    auto ready = generate_segment(provider, segment, job_reference_gate(state, job.job.request));
    if (!ready.ok() && watch.cancelled()) {
      ZARVO_TRY_ASSIGN(bool ended, end_if_cancel_requested(state, id));
      (void)ended;
      return {};
    }
    ZARVO_TRY_STATUS(ready);
    char name[40];
    std::snprintf(name, sizeof name, "segment-%03zu.mp4", i + 1);
    std::string relative = "generated/video-sequences/" + id + "/" + name;
    fs::path target = media / relative;
    if (ready->inline_base64) {
      ZARVO_TRY_STATUS(write_inline_media(state, *ready->inline_base64, target));
    } else {
      ZARVO_TRY_STATUS(fetch_media_bytes(state, *ready->location, target, provider.endpoint.api_key,
                                         url_origin_of(provider.endpoint.endpoint)));
    }
    Json metadata{{"segmentIndex", i},
                  {"segmentNumber", i + 1},
                  {"segmentTotal", total},
                  {"durationSeconds", segment.value("durationSeconds", 15)},
                  {"prompt", segment.value("prompt", "")},
                  {"providerResponse", ready->response}};
    std::string preview = path_to_file_url(target.string());
    {
      ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
      ZARVO_TRY_STATUS(insert_media_job_artifact(*db, id,
                                                 {.kind = "video_segment",
                                                  .relative_path = relative,
                                                  .absolute_path = target.string(),
                                                  .mime_type = "video/mp4",
                                                  .preview_url = preview,
                                                  .metadata = metadata}));
      files.push_back(target);
      summaries.push_back(Json{{"index", i}, {"relativePath", relative}, {"path", target.string()}});
      Json progress{{"progress", {{"completedSegments", i + 1}, {"expectedSegments", total}}}, {"segments", summaries}};
      ZARVO_TRY_STATUS(set_media_job_result(*db, id, progress, false));
      ZARVO_TRY_STATUS(
          insert_media_job_event(*db, id, job.attempt.attempt_id, "segment_completed",
                                 "Video segment " + std::to_string(i + 1) + "/" + std::to_string(total) + " completed",
                                 progress));
    }
    emit_media_job_updated(state, id);
  }
  ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
  if (cancelled) return {};
  auto merged = merge_video_sequence(state, id, files);
  if (!merged.ok() && watch.cancelled()) {
    ZARVO_TRY_ASSIGN(bool ended, end_if_cancel_requested(state, id));
    (void)ended;
    return {};
  }
  ZARVO_TRY_STATUS(merged);
  MediaAssetRecord asset = video_asset_of(state, job.job, merged->first, merged->second);
  asset.provider_template = "video.sequence";
  Json asset_value = record_to_value(asset);
  ZARVO_TRY_STATUS(save_generated_video_asset(state, asset, job.job, merged->first, true));
  Json result{{"success", true},
              {"asset", asset_value},
              {"path", merged->second.string()},
              {"relativePath", merged->first},
              {"segments", summaries},
              {"progress", {{"completedSegments", total}, {"expectedSegments", total}}}};
  return complete_video_sequence_job(state, job, result, asset_value);
}

}  // namespace

Result<std::vector<Json>> parse_video_sequence_segments(const Json& request) {
  const Json* list = nullptr;
  if (request.is_object()) {
    if (request.contains("videoSegments")) list = &request["videoSegments"];
    else if (request.contains("segments")) list = &request["segments"];
  }
  std::vector<Json> out;
  auto finish = [](Json copy, const std::string& prompt, int64_t seconds, size_t i, size_t n) {
    if (!copy.is_object()) copy = Json::object();
    copy["prompt"] = prompt;
    copy["durationSeconds"] = seconds;
    copy["segmentIndex"] = i;
    copy["segmentNumber"] = i + 1;
    copy["segmentTotal"] = n;
    copy.erase("videoSegments");
    copy.erase("segments");
    return copy;
  };
  const std::vector<std::string_view> duration_keys{"durationSeconds", "duration_seconds", "duration", "seconds"};
  if (list && list->is_array() && !list->empty()) {
    size_t n = list->size();
    for (size_t i = 0; i < n; ++i) {
      const Json& entry = (*list)[i];
      Json copy = request;
      if (copy.is_object() && entry.is_object())
        for (auto it = entry.begin(); it != entry.end(); ++it) copy[it.key()] = it.value();
      std::optional<std::string> prompt =
          entry.is_object() ? first_request_text(entry, {"prompt", "text", "description"}) : std::nullopt;
      if (!prompt) prompt = request_text(request, "prompt");
      if (!prompt) return Error{"video sequence segment " + std::to_string(i + 1) + " is missing prompt"};
      auto seconds = entry.is_object() ? first_integer_field(entry, duration_keys) : std::nullopt;
      if (!seconds) seconds = first_integer_field(request, duration_keys);
      out.push_back(finish(std::move(copy), *prompt, clamp_seconds(seconds), i, n));
    }
    return out;
  }
  int64_t total_seconds = std::max<int64_t>(first_integer_field(request, duration_keys).value_or(15), 1);
  size_t n = static_cast<size_t>((total_seconds + 14) / 15);
  auto prompt = request_text(request, "prompt");
  if (!prompt) return Error{"video sequence requires prompt"};
  int64_t remaining = total_seconds;
  for (size_t i = 0; i < n; ++i) {
    int64_t seconds = std::clamp<int64_t>(remaining, 1, 15);
    remaining -= seconds;
    std::string text = *prompt + "\n\nThis is segment " + std::to_string(i + 1) + "/" + std::to_string(n) +
                       " of one continuous video. Keep visual continuity and pacing with the surrounding segments.";
    out.push_back(finish(request, text, seconds, i, n));
  }
  return out;
}

Result<std::pair<std::string, fs::path>> merge_video_sequence(AppState& state, const std::string& job_id,
                                                              const std::vector<fs::path>& segments) {
  if (segments.empty()) return Error{"video sequence has no segments to merge"};
  // Each segment is opened once, where the workspace gate admits it; ffmpeg
  // reads those files, joined by a list written from their descriptors.
  const ReferenceFileGate gate = workspace_file_gate(state);
  std::vector<OpenedFile> opened;
  std::vector<ContentInput> inputs;
  for (const auto& segment : segments) {
    auto file = open_gated_file(segment, gate);
    if (!file.ok()) return Error{"video sequence merge failed: " + file.error(), file.error_kind()};
    opened.push_back(std::move(*file));
    inputs.push_back(ContentInput{opened.back().file.fd, "", {}, std::nullopt});
  }
  ZARVO_TRY_ASSIGN(fs::path media, workspace_media_dir(state));
  std::string relative = "generated/video-sequences/" + job_id + "/final.mp4";
  fs::path output = media / relative;
  // A new file beside the output beneath its folder held (a link in place of
  // a folder on the way refused), of a temporary name start-up removes once
  // the writer is gone, renamed into place once whole.
  ZARVO_TRY_ASSIGN(HeldFolder folder,
                   held_workspace_folder(state, fs::path("media") / "generated" / "video-sequences" / job_id));
  ZARVO_TRY_ASSIGN(HeldOutputFile made, HeldOutputFile::create(folder, "final.mp4"));
  ContentToolRun run;
  run.leading = {"-y", "-hide_banner", "-loglevel", "error"};
  run.inputs = std::move(inputs);
  run.concat_inputs = true;
  run.outputs = {made.descriptor()};
  run.trailing = {"-map",      "0:v:0",      "-map",    "0:a?", "-c:v",
                  "libx264",   "-pix_fmt",   "yuv420p", "-c:a", "aac",
                  "-movflags", "+faststart", "-f",      "mp4",  content_output_name(run, 0)};
  run.time_limit = kVideoMergeTimeLimit;
  run.stderr_limit = kMostErrorOutput;
  run.stdout_limit = kMostErrorOutput;
  auto ran = run_content_tool(run);
  if (!ran.ok()) return Error{"video sequence merge could not start ffmpeg: " + ran.error()};
  if (!ran->success()) {
    std::string detail = output_excerpt(trim_view(ran->stderr_bytes));
    if (ran->cancelled) detail = "stopped because the job was cancelled";
    return Error{detail.empty() ? std::string("video sequence merge failed")
                                : "video sequence merge failed: " + detail};
  }
  ZARVO_TRY_STATUS(made.place());
  return std::pair{relative, output};
}

void run_video_sequence_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots,
                                    MediaJobRecord job) {
  Status done = run_video_sequence_task(state, job);
  if (!done.ok()) {
    (void)retry_or_fail_media_task(state, job.job.job_id, "video-sequence-submit", done.error(), std::nullopt,
                                   done.error_kind());
    emit_media_job_log(job.job.job_id, "video sequence submit failed: " + done.error(), std::nullopt);
  }
  release_media_runtime_slot(*slots, job, "video-sequence-submit");
}

}  // namespace zarvo
