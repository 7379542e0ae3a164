// Voice cloning through the voice gateway.
#include "voice/voice_cloning.h"

#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "subjects/subject_voice.h"
#include "voice/clone_results.h"
#include "voice/voice_http.h"
#include "voice/voice_provider.h"
#include "voice/voice_sample.h"

namespace zarvo {

namespace {

struct CloneContext {
  VoiceProviderSettings settings;
  std::optional<std::string> owner_id;
  std::string clone_model;
  std::string target_model;
  std::optional<std::string> job_id;
  std::optional<std::string> language;
};

Json base_fields(const CloneContext& c) {
  return Json{{"jobId", text_or_null(c.job_id)},
              {"ownerAssetId", text_or_null(c.owner_id)},
              {"model", c.clone_model},
              {"targetTtsModel", c.target_model}};
}

std::string model_words(const CloneContext& c) {
  return "model=" + c.clone_model + " target_tts_model=" + c.target_model;
}

// The exchange; the answer text of a 2xx status.
Result<std::string> send_clone(const CloneContext& c, VoiceHttpRequest request, const Json& extra_fields) {
  request.method = "POST";
  request.url = join_voice_url(c.settings.base_url, "/audio/voices/clone");
  request.api_key = c.settings.api_key;
  request.time_limit = std::chrono::seconds(180);
  ZARVO_TRY_ASSIGN(VoiceHttpAnswer answer, voice_http_send(request));
  if (answer.status >= 200 && answer.status <= 299) return answer.body;
  std::string body = utf8_lossy(answer.body);
  Json fields = base_fields(c);
  fields["httpStatus"] = answer.status;
  fields["baseUrl"] = c.settings.base_url;
  fields["upstreamBody"] = body;
  for (const auto& [key, value] : extra_fields.items()) fields[key] = value;
  log_voice_clone_event(LogLevel::kError, "upstream_error",
                        "voice clone upstream failed status=" + voice_status_text(answer.status) + " " + model_words(c),
                        fields);
  return Error{"voice clone failed with HTTP " + voice_status_text(answer.status) + ": " + output_excerpt(body)};
}

// Records the clone on its subject; the stale answer when a newer job took over.
Result<std::optional<Json>> write_back(AppState& state, const CloneContext& c, const Json& payload, const Json& voice,
                                       Json stale_answer) {
  if (!c.owner_id || payload_write_back(payload) == false) return std::optional<Json>();
  if (c.job_id) {
    ZARVO_TRY_ASSIGN(bool current, is_subject_voice_job_current(state, *c.owner_id, *c.job_id, c.target_model));
    if (!current) {
      cleanup_stale_voice_clone(c.settings, *c.owner_id, c.target_model, *c.job_id, voice);
      return std::optional<Json>(std::move(stale_answer));
    }
  }
  ZARVO_TRY_ASSIGN(auto previous, current_subject_voice_id(state, *c.owner_id, c.target_model));
  ZARVO_TRY_STATUS(update_subject_voice_binding(state, *c.owner_id, voice));
  cleanup_replaced_voice(c.settings, *c.owner_id, c.target_model, previous, voice);
  return std::optional<Json>();
}

Result<Json> parsed_answer(const std::string& text) {
  Json raw = Json::parse(text, nullptr, false);
  if (raw.is_discarded()) return Error{"voice clone response is not valid JSON"};
  return raw;
}

Result<Json> clone_from_sample_key(AppState& state, const Json& payload, const CloneContext& c,
                                   const std::string& key) {
  std::optional<std::string> name = voice_text(payload, "name");
  Json request_fields = base_fields(c);
  request_fields["configuredCloneModel"] = c.settings.clone_model;
  request_fields["configuredTtsModel"] = c.settings.tts_model;
  request_fields["baseUrl"] = c.settings.base_url;
  request_fields["sampleFileKey"] = key;
  log_voice_clone_event(LogLevel::kInfo, "request", "voice clone request " + model_words(c), request_fields);
  Json body{{"sample_file_key", key}};
  if (name) body["name"] = *name;
  if (c.language) body["language"] = *c.language;
  if (!is_blank(c.clone_model)) body["model"] = c.clone_model;
  if (!is_blank(c.target_model)) body["target_tts_model"] = c.target_model;
  ZARVO_TRY_ASSIGN(std::string text,
                   send_clone(c, {.json_body = json_compact_text(body)}, Json{{"sampleFileKey", key}}));
  ZARVO_TRY_ASSIGN(Json raw, parsed_answer(text));
  ZARVO_TRY_ASSIGN(Json voice, parse_clone_response(raw, name));
  stamp_voice_models(voice, c.clone_model, c.target_model, payload);
  voice["sampleFileKey"] = key;
  Json stale{{"success", true},      {"stale", true}, {"voice", voice}, {"ownerAssetId", text_or_null(c.owner_id)},
             {"sampleFileKey", key}, {"raw", raw}};
  ZARVO_TRY_ASSIGN(auto stale_answer, write_back(state, c, payload, voice, stale));
  if (stale_answer) return *stale_answer;
  Json success = base_fields(c);
  success["voiceId"] = text_or_null(payload_voice_id(voice));
  success["baseUrl"] = c.settings.base_url;
  success["sampleFileKey"] = key;
  log_voice_clone_event(LogLevel::kInfo, "success", "voice clone completed " + model_words(c), success);
  return Json{{"success", true},
              {"voice", voice},
              {"ownerAssetId", text_or_null(c.owner_id)},
              {"sampleFileKey", key},
              {"raw", raw}};
}

}  // namespace

Result<Json> parse_clone_response(const Json& answer, const std::optional<std::string>& fallback_name) {
  std::optional<std::string> id = first_voice_text(answer, {"voice_id", "voiceId"});
  if (!id && answer.is_object() && answer.contains("data"))
    id = first_voice_text(answer["data"], {"voice_id", "voiceId"});
  if (!id) return Error{"voice clone response did not include voice_id"};
  Json voice = Json::object();
  voice["voiceId"] = *id;
  voice["voice_id"] = *id;
  voice["name"] = first_voice_text(answer, {"name", "voiceName"}).value_or(fallback_name.value_or(""));
  voice["language"] = text_or_null(voice_text(answer, "language"));
  voice["status"] = voice_text(answer, "status").value_or("ready");
  if (answer.contains("created_at")) voice["createdAt"] = answer["created_at"];
  else if (answer.contains("createdAt")) voice["createdAt"] = answer["createdAt"];
  else voice["createdAt"] = now_millis_text();
  return voice;
}

Result<Json> clone_gateway_voice(AppState& state, const Json& payload, const ReferenceFileGate& files) {
  CloneContext c;
  ZARVO_TRY_ASSIGN(c.settings, resolve_voice_provider_settings(state, &payload));
  // What the settings lack is the person's to set: asked again, the same
  // settings answer the same, so a job fails at once on it.
  if (!c.settings.api_key) return Error{"voice clone requires an API key", ErrorKind::NotConfigured};
  // Both models missing are named at once: naming one, then the other on
  // the next try, sent the person to 设置 twice.
  if (is_blank(c.settings.clone_model) && is_blank(c.settings.tts_model))
    return Error{"voice clone models are not configured; choose a TTS model and a voice clone model in Settings first",
                 ErrorKind::NotConfigured};
  if (is_blank(c.settings.clone_model))
    return Error{"voice clone model is not configured; choose a voice clone model in Settings first",
                 ErrorKind::NotConfigured};
  if (is_blank(c.settings.tts_model))
    return Error{"voice clone target TTS model is not configured; choose a TTS model in Settings first",
                 ErrorKind::NotConfigured};
  if (!payload.is_object()) return Error{kCloneRequiresSample};
  c.owner_id = first_voice_text(payload, {"ownerAssetId", "assetId", "subjectId"});
  c.clone_model = voice_text(payload, "model").value_or(c.settings.clone_model);
  c.job_id = voice_text(payload, "jobId");
  c.target_model = resolve_clone_target_tts_model(payload, c.clone_model, c.settings.tts_model);
  c.language = voice_text(payload, "language");
  if (auto key = first_voice_text(payload, {"sampleFileKey", "sample_file_key"}))
    return clone_from_sample_key(state, payload, c, *key);
  auto sample_text = first_voice_text(payload, {"samplePath", "sampleFilePath", "filePath", "path", "voicePath"});
  if (!sample_text) return Error{kCloneRequiresSample};
  ZARVO_TRY_ASSIGN(VoiceSample sample, prepare_voice_sample(state, *sample_text, c.owner_id, files));

  std::optional<std::string> name = voice_text(payload, "name");
  if (!name) {
    std::string stem = sample.source_path.stem().string();
    if (is_valid_utf8(stem) && !stem.empty()) name = stem;
  }
  VoiceHttpRequest request;
  request.form.push_back(
      {.name = "file", .data = sample.bytes, .file_name = sample.file_name, .mime_type = sample.mime_type});
  if (name && !is_blank(*name)) request.form.push_back({.name = "name", .data = *name});
  if (c.language) request.form.push_back({.name = "language", .data = *c.language});
  Json request_fields = base_fields(c);
  request_fields["configuredCloneModel"] = c.settings.clone_model;
  request_fields["configuredTtsModel"] = c.settings.tts_model;
  request_fields["baseUrl"] = c.settings.base_url;
  request_fields["samplePath"] = sample.source_path.string();
  request_fields["uploadPath"] = sample.upload_path.string();
  request_fields["mimeType"] = sample.mime_type;
  request_fields["expectedBytes"] = sample.expected_bytes;
  log_voice_clone_event(LogLevel::kInfo, "request", "voice clone request " + model_words(c), request_fields);
  if (!is_blank(c.clone_model)) request.form.push_back({.name = "model", .data = c.clone_model});
  if (!is_blank(c.target_model)) request.form.push_back({.name = "target_tts_model", .data = c.target_model});
  sample.bytes.clear();

  ZARVO_TRY_ASSIGN(std::string text, send_clone(c, std::move(request), Json::object()));
  ZARVO_TRY_ASSIGN(Json raw, parsed_answer(text));
  ZARVO_TRY_ASSIGN(Json voice, parse_clone_response(raw, name));
  stamp_voice_models(voice, c.clone_model, c.target_model, payload);
  Json success = base_fields(c);
  success["voiceId"] = text_or_null(payload_voice_id(voice));
  success["baseUrl"] = c.settings.base_url;
  log_voice_clone_event(LogLevel::kInfo, "success", "voice clone completed " + model_words(c), success);
  std::string sample_path = sample.source_path.string();
  Json stale{{"success", true},           {"stale", true}, {"voice", voice}, {"ownerAssetId", text_or_null(c.owner_id)},
             {"samplePath", sample_path}, {"raw", raw}};
  ZARVO_TRY_ASSIGN(auto stale_answer, write_back(state, c, payload, voice, stale));
  if (stale_answer) return *stale_answer;
  return Json{{"success", true},
              {"voice", voice},
              {"ownerAssetId", text_or_null(c.owner_id)},
              {"samplePath", sample_path},
              {"raw", raw}};
}

}  // namespace zarvo
