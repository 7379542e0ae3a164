// The voice channel bodies.
#include "commands/voice/voice_channels.h"

#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "media/active_media_task_context.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/voice_services.h"
#include "subjects/subject_voice.h"
#include "helpers/time_ids.h"
#include "voice/voice_jobs.h"
#include "voice/recorded_sample.h"
#include "voice/voice_library.h"

namespace zarvo {

namespace {

// What the clone and speech channels read themselves; the payload goes on
// whole to the job or the service.
struct VoiceJobRequest {
  bool runtime_bypass = false;
  bool wait_for_completion = false;
  std::vector<Json> segments;
  // The subject the clone is recorded on: the first of these that is given.
  std::optional<std::string> owner_asset_id;
  std::optional<std::string> asset_id;
  std::optional<std::string> subject_id;
  std::optional<std::string> sample_path;  // else "sampleFilePath"
  std::optional<std::string> sample_file_path;
  std::optional<std::string> sample_file_key;  // else "sample_file_key"
  std::optional<std::string> sample_file_key_snake;
  std::optional<std::string> language;

  std::optional<std::string> owner_id() const {
    return owner_asset_id ? owner_asset_id : asset_id ? asset_id : subject_id;
  }

  static constexpr std::string_view record_name = "VoiceJobRequest";
  static constexpr bool record_defaults = true;
  template <class Self = VoiceJobRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("runtimeBypass", &Self::runtime_bypass),
                      field("waitForCompletion", &Self::wait_for_completion),
                      field("segments", &Self::segments),
                      field("ownerAssetId", &Self::owner_asset_id),
                      field("assetId", &Self::asset_id),
                      field("subjectId", &Self::subject_id),
                      field("samplePath", &Self::sample_path),
                      field("sampleFilePath", &Self::sample_file_path),
                      field("sampleFileKey", &Self::sample_file_key),
                      field("sample_file_key", &Self::sample_file_key_snake),
                      field("language", &Self::language)};
  }
};

std::optional<std::string> job_id_of(const Json& answer) {
  const Json* id = find_member(answer, "jobId");
  if (!id || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

// The queued clone recorded on the subject that owns it.
Status record_queued_voice_clone(AppState& state, const std::string& owner_id, const std::string& job_id,
                                 const VoiceJobRequest& request, const Json& payload) {
  Json binding{{"status", "queued"},
               {"jobId", job_id},
               {"voiceId", nullptr},
               {"voice_id", nullptr},
               {"updatedAt", now_millis_text()}};
  if (auto sample = request.sample_path ? request.sample_path : request.sample_file_path)
    binding["sampleFilePath"] = *sample;
  if (auto key = request.sample_file_key ? request.sample_file_key : request.sample_file_key_snake)
    binding["sampleFileKey"] = *key;
  if (request.language) binding["language"] = *request.language;
  // The model members are kept as they were handed in, null included.
  for (const char* key : {"model", "targetTtsModel", "target_tts_model", "ttsModel", "tts_model"})
    if (const Json* value = find_member(payload, key)) binding[key] = *value;
  return update_subject_voice_binding(state, owner_id, binding);
}

// A recording to keep: the WAV file in base64 as "audio:stop-recording"
// answers it, and the file name it gave.
struct RecordingToSave {
  std::string audio_base64;
  std::optional<std::string> file_name;

  static constexpr std::string_view record_name = "RecordingToSave";
  static constexpr bool record_defaults = true;
  template <class Self = RecordingToSave>
  static constexpr auto record_fields() {
    return std::tuple{field("audioBase64", &Self::audio_base64), field("fileName", &Self::file_name)};
  }
};

}  // namespace

Result<Json> voice_clone_channel(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<VoiceJobRequest>(payload);
  if (request.runtime_bypass) return clone_voice(state, payload);
  ZARVO_TRY_ASSIGN(Json job, create_media_job(state, "voice_clone", payload));
  auto owner = request.owner_id();
  if (auto id = job_id_of(job); id && owner) (void)record_queued_voice_clone(state, *owner, *id, request, payload);
  if (!request.wait_for_completion) return job;
  auto id = job_id_of(job);
  if (!id) return Error{"voice clone job did not return jobId"};
  return await_media_job(state, *id, voice_job_wait_ms(payload));
}

Result<Json> voice_speech_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::optional<Json> refusal, with_store(state, [&](const AppStore& store) {
                     return check_active_media_task_speech(store, payload);
                   }));
  if (refusal) return Error{json_compact_text(*refusal)};
  auto request = read_lenient_payload<VoiceJobRequest>(payload);
  if (request.runtime_bypass) return synthesize_speech(state, payload, true, "tts");
  const char* kind = request.segments.size() >= 2 ? "audio_sequence" : "audio";
  ZARVO_TRY_ASSIGN(Json job, create_media_job(state, kind, payload));
  if (!request.wait_for_completion) return job;
  auto id = job_id_of(job);
  if (!id) return Error{"audio job did not return jobId"};
  ZARVO_TRY_ASSIGN(Json view, await_media_job(state, *id, voice_job_wait_ms(payload)));
  return shape_speech_job_answer(view);
}

Result<Json> voice_get_channel(AppState& state, const Json& payload) { return get_voice(state, payload); }
Result<Json> voice_list_channel(AppState& state, const Json& payload) { return list_voices(state, payload); }
Result<Json> voice_delete_channel(AppState& state, const Json& payload) { return delete_voice(state, payload); }
Result<Json> voice_bind_asset_channel(AppState& state, const Json& payload) {
  return bind_voice_to_asset(state, payload);
}

Result<Json> voice_save_recording_channel(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<RecordingToSave>(payload);
  ZARVO_TRY_ASSIGN(RecordedVoiceSample saved,
                   save_recorded_voice_sample(state, request.audio_base64, request.file_name));
  return Json{{"success", true},
              {"path", saved.path.string()},
              {"relativePath", saved.relative_path},
              {"fileName", saved.file_name},
              {"byteLength", saved.byte_length}};
}

}  // namespace zarvo
