// Creating media jobs: kind, source, queue mode, priority, provider and model
// worked out from the request and the settings, the rows written in one
// transaction, the runtime started.
#include "media_runtime/media_job_creation.h"

#include "ai_model_manager/official_defaults.h"
#include "ai_model_manager/route_resolution.h"
#include "app_state/settings_keys.h"
#include "app_state/workspace.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "logging/host_log.h"
#include "media_runtime/job_reference_seals.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_states.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_row_ids.h"
#include "media_runtime/media_runtime_loop.h"
#include "media_runtime/media_runtime_utils.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/video_request_inputs.h"
#include "media_providers/reference_file_gate.h"
#include "session/session_attachment_paths.h"

namespace zarvo {

namespace {

using namespace settings_key;

constexpr const char* kImageModelMissing = "生图默认模型未初始化，请重新登录官方账号或在设置中选择生图模型";

std::string video_model_message(const std::string& model) {
  return "图片生成配置无效：当前默认图片模型 `" + model + "` 看起来是视频模型。请到设置里改成图片模型。";
}

bool has_key(const Json& request, std::string_view key) {
  return request.is_object() && request.contains(std::string(key));
}

bool is_video_sequence(const Json& request) {
  if (request.is_object()) {
    const Json* segments = nullptr;
    for (auto key : {"videoSegments", "segments"})
      if (request.contains(key)) {
        segments = &request[key];
        break;
      }
    if (segments && segments->is_array() && segments->size() > 1) return true;
  }
  auto duration = first_integer_field(request, {"durationSeconds", "duration_seconds", "duration", "seconds"});
  return duration && *duration >= 16;
}

Status resolve_reference_texts(AppState& state, const std::string& session_id, Json& copy, std::string_view key,
                               bool list) {
  if (!copy.is_object() || !copy.contains(std::string(key))) return {};
  Json& field = copy[std::string(key)];
  std::vector<size_t> positions;
  std::vector<std::string> texts;
  if (list) {
    if (!field.is_array()) return {};
    for (size_t i = 0; i < field.size(); ++i)
      if (auto text = json_self_text(field[i])) {
        positions.push_back(i);
        texts.push_back(*text);
      }
  } else if (auto text = json_self_text(field)) {
    texts.push_back(*text);
  }
  if (texts.empty()) return {};
  std::vector<std::string> resolved = chat_attachment_roots(state, session_id, texts);
  const std::filesystem::path root = workspace_root(state).value_or(std::filesystem::path());
  // The folders a job's reference may come from, as the media actions judge them.
  const ReferenceFileGate gate = workspace_file_gate(state, attachment_search_folders(state).folders);
  for (size_t i = 0; i < resolved.size() && i < texts.size(); ++i)
    ZARVO_TRY_STATUS(missing_local_reference_error(key, resolved[i], root, gate));
  if (list) {
    for (size_t i = 0; i < positions.size() && i < resolved.size(); ++i) field[positions[i]] = resolved[i];
  } else if (!resolved.empty()) {
    field = resolved[0];
  }
  return {};
}

std::optional<std::string> route_model(const Json& settings, ModelRouteScope scope, const Json& request) {
  auto route = resolve_route_model_config(settings, scope, &request);
  if (!route) return std::nullopt;
  std::string model = trim_text(route->model);
  if (model.empty()) return std::nullopt;
  return model;
}

Result<std::string> checked_image_default(const Json& settings) {
  auto model = configured_image_model(settings);
  std::string trimmed = model ? trim_text(*model) : "";
  if (trimmed.empty()) return Error{kImageModelMissing};
  if (is_video_model_name(trimmed)) return Error{video_model_message(trimmed)};
  return trimmed;
}

Result<std::optional<std::string>> image_provider_model(const Json& settings, const Json& request) {
  if (auto requested = request_text(request, "model")) {
    if (*requested == "nanobanana2" && request_text(request, "modelOverridePolicy") == "host-product-video-creator" &&
        request_text(request, "source") == "product-video-creator")
      return std::optional<std::string>{*requested};
    log_trace_static(
        "[media-runtime] ignoring requested image model and using "
        "configured default requestedModel=" +
        *requested);
  }
  ZARVO_TRY_ASSIGN(std::string model, checked_image_default(settings));
  return std::optional<std::string>{model};
}

std::string provider_key_for(std::string_view kind, const Json& request, const Json& settings) {
  auto first = [&](std::initializer_list<std::string_view> keys, std::string fallback) {
    if (auto requested = request_text(request, "provider")) return *requested;
    for (auto key : keys)
      if (auto value = first_payload_text(settings, {key})) return *value;
    return fallback;
  };
  if (kind == "image") return first({kImageProvider}, "openai-compatible");
  if (kind == "audio" || kind == "voice_clone" || kind == "audio_sequence")
    return first({"voice_provider", "tts_provider"}, "voice");
  if (kind == "video_sequence") return first({"video_provider"}, "zarvo-official");
  return first({}, "zarvo-official");
}

Result<std::optional<std::string>> provider_model_for(std::string_view kind, const Json& request,
                                                      const Json& settings) {
  using Model = std::optional<std::string>;
  if (kind == "image") return image_provider_model(settings, request);
  if (kind == "audio" || kind == "audio_sequence") {
    if (auto model = request_text(request, "model")) return Model{model};
    if (auto model = route_model(settings, ModelRouteScope::VoiceTts, request)) return Model{model};
    return Model{first_payload_text(settings, {kVoiceTtsModel, kTtsModel})};
  }
  if (kind == "voice_clone") {
    if (auto model = request_text(request, "model")) return Model{model};
    if (auto model = route_model(settings, ModelRouteScope::VoiceClone, request)) return Model{model};
    return Model{first_payload_text(settings, {kVoiceCloneModel})};
  }
  if ((kind == "video" || kind == "video_sequence") && is_video_retalk_request(request)) return Model{"videoretalk"};
  if (auto model = request_text(request, "model")) return Model{model};
  if (auto endpoint = resolve_video_endpoint(settings, request)) return Model{endpoint->model};
  return Model{};
}

Status insert_job_rows(SqliteConnection& db, MediaJobRow& job, MediaJobAttemptRow& attempt,
                       const std::string& request_text_value, const Json& request) {
  return sqlite_in_transaction(db, [&]() -> Status {
    ZARVO_TRY_ASSIGN(BorrowedStatement insert_job_kept,
                     BorrowedStatement::borrow(db,
                                               "INSERT INTO media_jobs (job_id, kind, source, "
                                               "queue_mode, priority, status, "
                                               "provider_key, provider_model, request_json, "
                                               "result_json, project_id, manuscript_path, "
                                               "video_project_path, owner_session_id, "
                                               "current_attempt_no, cancel_reason, created_at, "
                                               "updated_at, completed_at) VALUES (?1, ?2, ?3, "
                                               "?4, ?5, 'queued', ?6, ?7, ?8, NULL, ?9, "
                                               "?10, ?11, ?12, 1, NULL, ?13, ?13, NULL)"));
    SqliteStatement& insert_job = *insert_job_kept;
    ZARVO_TRY_STATUS(insert_under_free_id("media-job", "media_jobs.job_id", job.job_id, [&](const std::string& id) {
      insert_job.bind(1, id)
          .bind(2, job.kind)
          .bind(3, job.source)
          .bind(4, job.queue_mode)
          .bind(5, job.priority)
          .bind(6, job.provider_key)
          .bind(7, job.provider_model)
          .bind(8, request_text_value)
          .bind(9, job.project_id)
          .bind(10, job.manuscript_path)
          .bind(11, job.video_project_path)
          .bind(12, job.owner_session_id)
          .bind(13, job.created_at);
      return insert_job.run();
    }));
    ZARVO_TRY_ASSIGN(BorrowedStatement insert_attempt_kept,
                     BorrowedStatement::borrow(db,
                                               "INSERT INTO media_job_attempts (attempt_id, "
                                               "job_id, attempt_no, status, "
                                               "idempotency_key, created_at, updated_at) "
                                               "VALUES (?1, ?2, 1, 'queued', ?3, ?4, ?4)"));
    SqliteStatement& insert_attempt = *insert_attempt_kept;
    ZARVO_TRY_STATUS(insert_under_free_id(
        "media-job-attempt", "media_job_attempts.attempt_id", attempt.attempt_id, [&](const std::string& id) {
          insert_attempt.bind(1, id).bind(2, job.job_id).bind(3, attempt.idempotency_key).bind(4, job.created_at);
          return insert_attempt.run();
        }));
    return insert_media_job_event(db, job.job_id, attempt.attempt_id, "accepted", "Media generation job accepted",
                                  request);
  });
}

}  // namespace

std::optional<std::string> normalize_queue_mode(std::string_view text) {
  std::string trimmed = trim_text(text);
  if (trimmed == "free_creation" || trimmed == "ai_generation") return trimmed;
  return std::nullopt;
}

bool is_video_model_name(std::string_view text) {
  std::string lower = text_ascii_lower(trim_text(text));
  if (lower.empty()) return false;
  for (std::string_view needle : {"video", "text-to-video", "image-to-video", "t2v", "i2v", "r2v", "kling", "veo",
                                  "seedance", "hailuo", "runway"})
    if (lower.find(needle) != std::string::npos) return true;
  return false;
}

std::optional<std::string> configured_image_model(const Json& settings) {
  if (auto routes = parse_json_setting(settings, kAiModelRoutes); routes && routes->is_object()) {
    auto image = routes->find("image");
    if (image != routes->end() && image->is_object())
      if (auto model = first_payload_text(*image, {"model", "modelName"})) return model;
  }
  if (settings.is_object()) {
    auto found = settings.find(kImageModel);
    if (found != settings.end() && found->is_string()) return found->get<std::string>();
  }
  return std::nullopt;
}

namespace {

// A title, a name or a prompt of any size would be stored with the job and
// listed with it: each is refused past its bound.
Status check_request_bounds(const Json& request) {
  ZARVO_TRY_STATUS(check_text_bound(json_text_view(request, "title"), "标题"));
  ZARVO_TRY_STATUS(check_text_bound(json_text_view(request, "name"), "名称"));
  for (const char* key : {"prompt", "compiledPrompt", "negativePrompt"})
    ZARVO_TRY_STATUS(check_size_bound(json_text_view(request, key).size(), "提示词", kMaxPromptBytes));
  return {};
}

}  // namespace

Result<Json> create_media_job(AppState& state, std::string_view kind_in, const Json& request) {
  ZARVO_TRY_STATUS(check_request_bounds(request));
  { ZARVO_TRY_ASSIGN(auto probe, open_media_jobs_db(state)); }
  std::string kind(kind_in);
  if (kind == "video" && is_video_sequence(request)) kind = "video_sequence";
  auto owner_session = first_request_text(request, {"sessionId", "ownerSessionId"});
  Json copy = request;
  if (owner_session) {
    if (kind == "image") {
      ZARVO_TRY_STATUS(resolve_reference_texts(state, *owner_session, copy, "referenceImages", true));
      ZARVO_TRY_STATUS(resolve_reference_texts(state, *owner_session, copy, "images", true));
    } else if (kind == "video" || kind == "video_sequence") {
      ZARVO_TRY_STATUS(resolve_reference_texts(state, *owner_session, copy, "referenceImages", true));
      ZARVO_TRY_STATUS(resolve_reference_texts(state, *owner_session, copy, "images", true));
      ZARVO_TRY_STATUS(resolve_reference_texts(state, *owner_session, copy, "drivingAudio", false));
      ZARVO_TRY_STATUS(resolve_reference_texts(state, *owner_session, copy, "firstClip", false));
    }
  }
  // The stored request is the workspace's to change: what its runs may read
  // outside the workspace is what the creation's gate admits now, sealed.
  seal_job_references(state, copy, workspace_file_gate(state, attachment_search_folders(state).folders));
  std::string source;
  if (auto given = request_text(copy, "source")) source = *given;
  else if (has_key(copy, "videoProjectPath") || has_key(copy, "manuscriptPath")) source = "manuscripts";
  else if (has_key(copy, "toolCallId") || has_key(copy, "sessionId")) source = "tool";
  else source = "generation_studio";
  std::string queue_mode = "ai_generation";
  if (auto mode = first_request_text(copy, {"queueMode", "queue_mode"}))
    if (auto normal = normalize_queue_mode(*mode)) queue_mode = *normal;
  std::string priority;
  if (auto given = request_text(copy, "priority")) priority = *given;
  else priority = source == "background" ? "background" : source == "torvane" ? "batch" : "interactive";

  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  if (kind == "image" && !configured_image_model(settings)) {
    ZARVO_TRY_STATUS(refresh_official_default_models(state, "media-runtime-model-defaults-repair"));
    ZARVO_TRY_ASSIGN(settings, read_app_settings(state));
    auto repaired = configured_image_model(settings);
    if (!repaired || trim_text(*repaired).empty()) return Error{kImageModelMissing};
    if (is_video_model_name(*repaired)) return Error{video_model_message(trim_text(*repaired))};
  }
  std::string provider_key = provider_key_for(kind, copy, settings);
  ZARVO_TRY_ASSIGN(std::optional<std::string> provider_model, provider_model_for(kind, copy, settings));

  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  MediaJobRow job;
  job.job_id = timestamped_id("media-job");
  job.kind = kind;
  job.source = source;
  job.queue_mode = queue_mode;
  job.priority = priority;
  job.status = kMediaJobQueued;
  job.provider_key = provider_key;
  job.provider_model = provider_model;
  job.project_id = request_text(copy, "projectId");
  job.manuscript_path = request_text(copy, "manuscriptPath");
  job.video_project_path = request_text(copy, "videoProjectPath");
  job.owner_session_id = owner_session;
  job.created_at = now_millis_text();
  MediaJobAttemptRow attempt;
  attempt.attempt_id = timestamped_id("media-job-attempt");
  attempt.idempotency_key = timestamped_id("media-idempotency");
  ZARVO_TRY_STATUS(insert_job_rows(*db, job, attempt, json_value_to_text(copy), copy));
  db.reset();

  ZARVO_TRY_STATUS(restore_media_runtime(state));
  emit_media_job_updated(state, job.job_id);
  return Json{{"success", true},
              {"jobId", job.job_id},
              {"status", kMediaJobQueued},
              {"kind", job.kind},
              {"source", job.source},
              {"queueMode", job.queue_mode},
              {"priority", job.priority},
              {"providerKey", job.provider_key},
              {"providerModel", job.provider_model ? Json(*job.provider_model) : Json()},
              {"acceptedAt", now_millis_text()}};
}

}  // namespace zarvo
