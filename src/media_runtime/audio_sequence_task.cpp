// The audio-sequence-submit task.
#include "media_runtime/audio_sequence_task.h"

#include <cmath>
#include <system_error>

#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/time_texts.h"
#include "helpers/held_file_digest.h"
#include "helpers/mime_type.h"
#include "app_state/store_save.h"
#include "media/media_catalog.h"
#include "media_runtime/audio_sequence_merge.h"
#include "media_runtime/job_cancel_watch.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_lease_recovery.h"
#include "media_runtime/media_runtime_utils.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/speech_tasks.h"
#include "media_runtime/voice_services.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr double kMostPauseSeconds = 10.0;

std::string extension_of_format(const Json& request) {
  std::string format = first_request_text(request, {"responseFormat", "response_format", "format"}).value_or("");
  if (format.empty() && request.is_object()) {
    Json::json_pointer at("/audio_setting/format");
    if (request.contains(at) && request[at].is_string()) format = trim_text(request[at].get<std::string>());
  }
  format = text_ascii_lower(format);
  if (format == "wav") return "wav";
  if (format == "m4a" || format == "aac") return "m4a";
  if (format == "ogg" || format == "opus") return "ogg";
  if (format == "flac") return "flac";
  return "mp3";
}

Result<double> pause_of(const Json& segment, const std::vector<std::string_view>& keys) {
  auto seconds = first_number_field(segment, keys);
  if (!seconds || !(*seconds > 0)) return 0.0;
  if (*seconds > kMostPauseSeconds) return Error{"audio sequence boundary pause must be <= 10 seconds"};
  return std::round(*seconds * 1000.0) / 1000.0;
}

std::optional<std::string> text_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  auto found = value.find(std::string(key));
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Json copy_or_null(const Json& value, std::string_view key) {
  return value.is_object() && value.contains(std::string(key)) ? value[std::string(key)] : Json();
}

Result<MediaAssetRecord> save_speech_sequence_asset(AppState& state, const MediaJobRecord& job, const Json& request,
                                                    const std::string& relative, const fs::path& absolute,
                                                    const std::string& prompt) {
  MediaAssetRecord asset;
  asset.id = timestamped_id("media");
  asset.source = "generated";
  asset.source_domain = "voice";
  auto voice = first_request_text(request, {"voiceId", "voice_id", "voice"});
  if (voice) asset.source_link = "voice:" + *voice;
  asset.project_id = job.job.project_id;
  asset.title = request_text(request, "title").value_or("TTS sequence");
  asset.prompt = prompt;
  asset.provider = "voice";
  asset.provider_template = "tts.sequence";
  asset.model = job.job.provider_model;
  asset.mime_type = guess_mime_type(absolute).mime;
  // The merge just made this file beneath the folder held; it is read again
  // only with no link on its way, so one the agent's commands swapped in is
  // no file of the library.
  auto digest = sha256_real_file_hex(absolute);
  if (digest.ok()) asset.content_hash = *digest;
  asset.relative_path = relative;
  asset.bound_manuscript_path = request_text(request, "boundManuscriptPath");
  if (!asset.bound_manuscript_path) asset.bound_manuscript_path = job.job.manuscript_path;
  asset.created_at = millis_to_rfc3339(now_millis()).value_or(now_millis_text());
  asset.updated_at = asset.created_at;
  asset.absolute_path = absolute.string();
  asset.preview_url = path_to_file_url(absolute.string());
  asset.exists = digest.ok();
  ZARVO_TRY_STATUS(add_media_asset(state, {asset}));
  ZARVO_TRY_STATUS(write_media_catalog(state));
  // On the disk before the job records it completed, so a kill in between
  // cannot lose it from the library.
  ZARVO_TRY_STATUS(wait_for_store_saved(state, kTypedChangeSaveLimit));
  return asset;
}

}  // namespace

Status run_audio_sequence_task(AppState& state, const MediaJobRecord& job) {
  const std::string& id = job.job.job_id;
  const Json& request = job.job.request;
  ZARVO_TRY_STATUS(clear_sequence_artifacts(state, id, "audio", "audio_segment", "audio-sequences"));
  ZARVO_TRY_ASSIGN(std::vector<Json> segments, parse_speech_sequence_segments(request));
  std::string extension = extension_of_format(request);
  std::vector<std::string> texts;
  for (const auto& segment : segments)
    if (auto text = first_request_text(segment, {"input", "text"})) texts.push_back(*text);
  std::string prompt = join_texts(texts, "\n");
  size_t total = segments.size();
  std::vector<fs::path> merge_list;
  Json summaries = Json::array();
  for (size_t index = 0; index < total; ++index) {
    size_t n = index + 1;
    ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
    if (cancelled) return {};
    ZARVO_TRY_ASSIGN(Json speech, parse_tts_options(request, segments[index], index));
    if (speech.is_object()) {
      if (job.job.provider_model && !speech.contains("model")) speech["model"] = *job.job.provider_model;
      speech["source"] = job.job.source;
      speech["jobId"] = id;
    }
    ZARVO_TRY_ASSIGN(Json result, synthesize_speech(state, speech, false, "tts.segment"));
    auto path = text_member(result, "path");
    if (!path) return Error{"voice.speech segment did not return path"};
    ZARVO_TRY_ASSIGN(double before,
                     pause_of(segments[index], {"pauseBeforeSeconds", "pause_before_seconds", "pauseBefore",
                                                "pause_before", "silenceBeforeSeconds", "silence_before_seconds"}));
    ZARVO_TRY_ASSIGN(double after,
                     pause_of(segments[index], {"pauseAfterSeconds", "pause_after_seconds", "pauseAfter", "pause_after",
                                                "silenceAfterSeconds", "silence_after_seconds"}));
    Json asset = copy_or_null(result, "asset");
    std::string input = request_text(speech, "input").value_or("");
    Json metadata{{"segmentIndex", index},
                  {"segmentNumber", n},
                  {"inputPreview", std::string(text_char_prefix(input, 120))},
                  {"speed", copy_or_null(speech, "speed")},
                  {"pitch", copy_or_null(speech, "pitch")},
                  {"emotion", copy_or_null(speech, "emotion")},
                  {"pauseBeforeSeconds", before},
                  {"pauseAfterSeconds", after},
                  {"asset", asset}};
    {
      ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
      MediaJobArtifactInput artifact{.kind = "audio_segment"};
      artifact.relative_path = text_member(result, "relativePath");
      if (!artifact.relative_path) artifact.relative_path = text_member(asset, "relativePath");
      artifact.absolute_path = path;
      artifact.mime_type = text_member(asset, "mimeType");
      artifact.preview_url = text_member(asset, "previewUrl");
      artifact.metadata = metadata;
      ZARVO_TRY_STATUS(insert_media_job_artifact(*db, id, artifact));
    }
    if (before > 0) {
      ZARVO_TRY_ASSIGN(fs::path silence, generate_sequence_silence(state, id, extension,
                                                                   "segment-" + std::to_string(n) + "-before", before));
      merge_list.push_back(silence);
    }
    merge_list.push_back(fs::path(*path));
    if (after > 0) {
      ZARVO_TRY_ASSIGN(fs::path silence, generate_sequence_silence(state, id, extension,
                                                                   "segment-" + std::to_string(n) + "-after", after));
      merge_list.push_back(silence);
    }
    summaries.push_back(Json{{"index", index},
                             {"path", copy_or_null(result, "path")},
                             {"relativePath", copy_or_null(result, "relativePath")},
                             {"speed", metadata["speed"]},
                             {"pitch", metadata["pitch"]},
                             {"emotion", metadata["emotion"]},
                             {"pauseBeforeSeconds", before},
                             {"pauseAfterSeconds", after}});
    {
      ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
      ZARVO_TRY_STATUS(set_media_job_result(*db, id,
                                            Json{{"progress", {{"completedSegments", n}, {"expectedSegments", total}}},
                                                 {"segments", summaries}},
                                            false));
      ZARVO_TRY_STATUS(
          insert_media_job_event(*db, id, job.attempt.attempt_id, "segment_completed",
                                 "Speech segment " + std::to_string(n) + "/" + std::to_string(total) + " completed",
                                 metadata));
    }
    emit_media_job_updated(state, id);
  }
  ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
  if (cancelled) return {};
  std::pair<std::string, fs::path> merged;
  {
    // A cancel while ffmpeg joins the files stops it.
    JobCancelWatch watch(state, id);
    auto joined = merge_audio_sequence(state, id, merge_list, extension);
    if (watch.cancelled()) {
      ZARVO_TRY_ASSIGN(bool ended, end_if_cancel_requested(state, id));
      (void)ended;
      return {};
    }
    ZARVO_TRY_ASSIGN(merged, std::move(joined));
  }
  ZARVO_TRY_ASSIGN(MediaAssetRecord asset,
                   save_speech_sequence_asset(state, job, request, merged.first, merged.second, prompt));
  auto voice = first_request_text(request, {"voiceId", "voice_id", "voice"});
  Json final_result{{"success", true},
                    {"asset", record_to_value(asset)},
                    {"voiceId", voice ? Json(*voice) : Json()},
                    {"path", merged.second.string()},
                    {"relativePath", merged.first},
                    {"segments", summaries},
                    {"progress", {{"completedSegments", total}, {"expectedSegments", total}}}};
  return complete_speech_job(state, id, final_result, "Speech sequence synthesis completed",
                             Json{{"segments", summaries}});
}

void run_audio_sequence_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots,
                                    MediaJobRecord job) {
  Status done = run_audio_sequence_task(state, job);
  if (!done.ok()) {
    (void)retry_or_fail_media_task(state, job.job.job_id, "audio-sequence-submit", done.error(), std::nullopt,
                                   done.error_kind());
    emit_media_job_log(job.job.job_id, "audio sequence submit failed: " + done.error(), std::nullopt);
  }
  release_media_runtime_slot(*slots, job, "audio-sequence-submit");
}

}  // namespace zarvo
