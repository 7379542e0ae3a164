// Speech synthesis through the voice gateway.
#include "voice/speech_synthesis.h"

#include <fcntl.h>

#include <filesystem>
#include <optional>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/time_texts.h"
#include "helpers/file_hash.h"
#include "helpers/mime_type.h"
#include "media/media_catalog.h"
#include "records/record.h"
#include "voice/speech_body.h"
#include "voice/speech_voice_checks.h"
#include "voice/voice_http.h"
#include "voice/voice_provider.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<SpeechAudio> read_speech_response(const std::optional<std::string>& content_type, const std::string& body,
                                         std::string_view requested_format) {
  std::string type = text_ascii_lower(content_type.value_or(""));
  if (type.find("json") != std::string::npos) {
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return Error{"speech response is not valid JSON"};
    std::optional<std::string> audio = first_voice_text(parsed, {"b64_json", "audio", "audio_base64"});
    if (!audio && parsed.is_object() && parsed.contains("data") && parsed["data"].is_object())
      audio = first_voice_text(parsed["data"], {"b64_json", "audio", "audio_base64"});
    if (!audio) return Error{"speech response JSON did not include audio bytes"};
    ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_strict(*audio, true));
    return SpeechAudio{std::move(bytes), std::string(requested_format)};
  }
  std::string extension(requested_format);
  if (type.find("wav") != std::string::npos) extension = "wav";
  else if (type.find("mpeg") != std::string::npos || type.find("mp3") != std::string::npos) extension = "mp3";
  else if (type.find("ogg") != std::string::npos) extension = "ogg";
  else if (type.find("webm") != std::string::npos) extension = "webm";
  return SpeechAudio{body, extension};
}

std::string default_speech_title(std::string_view text) {
  std::string_view head = text_char_prefix(text, 24);
  if (is_blank(head)) return "TTS";
  return std::string(head);
}

std::optional<std::string> audio_setting_format(const Json& request) {
  if (!request.is_object() || !request.contains("audio_setting")) return std::nullopt;
  const Json& setting = request["audio_setting"];
  if (!setting.is_object() || !setting.contains("format") || !setting["format"].is_string()) return std::nullopt;
  return setting["format"].get<std::string>();
}

std::optional<Json> speech_product_binding(const Json& request) {
  if (!request.is_object()) return std::nullopt;
  const Json* source = nullptr;
  for (const char* key : {"productBinding", "productDetailBinding"})
    if (!source && request.contains(key)) source = &request[key];
  if (!source && request.contains("metadata") && request["metadata"].is_object()) {
    const Json& metadata = request["metadata"];
    for (const char* key : {"productBinding", "productDetailBinding"})
      if (!source && metadata.contains(key)) source = &metadata[key];
  }
  if (!source || !source->is_object() || source->empty()) return std::nullopt;
  auto product_id = voice_text(*source, "productId");
  if (!product_id) return std::nullopt;
  std::string platform_id = voice_text(*source, "platformId").value_or("default");
  auto trimmed_or_empty = [&](const char* key) {
    return source->contains(key) && (*source)[key].is_string() ? trim_text((*source)[key].get<std::string>())
                                                               : std::string();
  };
  std::string market = trimmed_or_empty("market");
  std::string locale = trimmed_or_empty("locale");
  std::string version_key = market.empty() && locale.empty() ? "__default__" : market + "__" + locale;
  std::string version_id =
      voice_text(*source, "versionId").value_or(*product_id + "__" + platform_id + "__" + version_key);
  Json binding = *source;
  binding["productId"] = *product_id;
  binding["platformId"] = platform_id;
  binding["market"] = market;
  binding["locale"] = locale;
  binding["versionKey"] = version_key;
  binding["versionId"] = version_id;
  if (auto project = voice_text(request, "projectId"); project && !binding.contains("projectId"))
    binding["projectId"] = *project;
  return binding;
}

Status save_generated_audio_asset(AppState& state, const MediaAssetRecord& asset) {
  bool locked = edit_store(state, [&](AppStore& store) {
    store.media_assets.insert(store.media_assets.begin(), asset);
    return true;
  });
  if (!locked) return Error{kStoreLockBroken};
  return ok_status();
}

Result<Json> synthesize_gateway_speech(AppState& state, const Json& request, bool record_asset,
                                       std::string_view provider_template) {
  auto text = first_voice_text(request, {"input", "text"});
  if (!text) return Error{"voice.speech requires input"};
  auto voice_id = first_voice_text(request, {"voiceId", "voice_id", "voice"});
  if (!voice_id) return Error{"voice.speech requires voiceId"};
  ZARVO_TRY_ASSIGN(VoiceProviderSettings provider, resolve_voice_provider_settings(state, &request));
  std::optional<std::string> model = voice_text(request, "model");
  if (!model) model = subject_voice_tts_model(state, *voice_id);
  if (!model && !is_blank(provider.tts_model)) model = provider.tts_model;
  if (!model) return Error{"TTS model is not configured; choose a TTS model in Settings first"};
  if (auto refused = check_speech_voice(state, request, *voice_id, *model)) return Error{*refused};
  std::string format = first_voice_text(request, {"responseFormat", "response_format", "format"})
                           .value_or(audio_setting_format(request).value_or(default_speech_format()));
  ZARVO_TRY_ASSIGN(Json body, build_speech_request_body(request, *text, *voice_id, *model, format));

  ZARVO_TRY_ASSIGN(VoiceHttpAnswer answer, voice_http_send({.method = "POST",
                                                            .url = join_voice_url(provider.base_url, "/audio/speech"),
                                                            .api_key = provider.api_key,
                                                            .json_body = json_compact_text(body),
                                                            .time_limit = std::chrono::seconds(180)}));
  if (answer.status < 200 || answer.status > 299)
    return Error{"voice speech failed with HTTP " + voice_status_text(answer.status) + ": " +
                 output_excerpt(answer.body)};
  ZARVO_TRY_ASSIGN(SpeechAudio audio, read_speech_response(answer.content_type, answer.body, format));
  std::string title = voice_text(request, "title").value_or(default_speech_title(*text));

  // Written beneath media/generated/tts held: a link in place of it, or of
  // a folder on its way, is refused.
  ZARVO_TRY_ASSIGN(HeldFolder folder, held_workspace_folder(state, "media/generated/tts"));
  // Two syntheses in one millisecond take the next free name, never the same file.
  std::string stamp = std::to_string(now_millis());
  std::string suffix;
  std::optional<fs::path> claimed;
  for (int attempt = 0; attempt < 1000 && !claimed; ++attempt) {
    suffix = attempt == 0 ? "" : "-" + std::to_string(attempt);
    const std::string name = "tts-" + stamp + suffix + "." + audio.extension;
    Result<OwnedFd> made = folder.open_file(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!made.ok() && made.error_kind() != ErrorKind::Refused && folder.entry(name)) continue;
    if (!made.ok()) return std::move(made).take_error();
    if (Status written = write_all_to_fd(made->fd, audio.bytes); !written.ok()) {
      (void)folder.remove(name);
      return Error{"failed to write " + folder.shown(name).string() + ": " + written.error()};
    }
    claimed = folder.shown(name);
  }
  if (!claimed) return Error{"could not choose a new file name in " + folder.path().string()};
  const fs::path file = *claimed;
  std::string relative = "generated/tts/" + file.filename().string();

  MediaAssetRecord asset;
  asset.id = "media-" + stamp + suffix;
  asset.source = "generated";
  asset.source_domain = "voice";
  asset.source_link = "voice:" + *voice_id;
  asset.project_id = voice_text(request, "projectId");
  asset.product_binding = speech_product_binding(request);
  asset.title = title;
  asset.prompt = *text;
  asset.provider = "voice";
  asset.provider_template = std::string(provider_template);
  asset.model = *model;
  asset.mime_type = guess_mime_type(file).mime;
  // The bytes written, never the file read again by its name.
  asset.content_hash = sha256_text_hex(audio.bytes);
  asset.relative_path = relative;
  asset.bound_manuscript_path = voice_text(request, "boundManuscriptPath");
  asset.created_at = now_iso_text();
  asset.updated_at = asset.created_at;
  asset.absolute_path = file.string();
  asset.preview_url = path_to_file_url(file.string());
  asset.exists = true;
  if (record_asset) {
    ZARVO_TRY_STATUS(save_generated_audio_asset(state, asset));
    ZARVO_TRY_STATUS(write_media_catalog(state));
  }
  return Json{{"success", true},
              {"asset", record_to_value(asset)},
              {"voiceId", *voice_id},
              {"path", file.string()},
              {"relativePath", relative}};
}

}  // namespace zarvo
