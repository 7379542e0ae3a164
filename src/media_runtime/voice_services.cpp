// The voice subsystem's services as the media tasks call them: synthesis and
// cloning through the voice gateway, the sequence readers and the
// failed-voice mark.
#include "media_runtime/voice_services.h"

#include "subjects/subject_voice.h"

#include <mutex>

#include "app_state/workspace.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "media_runtime/media_runtime_utils.h"
#include "subjects/subject_library.h"
#include "voice/speech_synthesis.h"
#include "voice/voice_cloning.h"

namespace zarvo {

namespace {

constexpr size_t kMostSequenceSegments = 50;

std::string segment_input_error(size_t number) {
  return "voice.speech sequence segment " + std::to_string(number) + " requires input";
}

// Keys a sequence request hands to every segment.
constexpr std::string_view kSharedKeys[] = {"voiceId",
                                            "voice_id",
                                            "voice",
                                            "voiceRef",
                                            "model",
                                            "responseFormat",
                                            "response_format",
                                            "format",
                                            "prompt",
                                            "stylePrompt",
                                            "style_prompt",
                                            "language_hints",
                                            "languageHints",
                                            "languageBoost",
                                            "language_boost",
                                            "speed",
                                            "speed_rate",
                                            "pitch",
                                            "emotion",
                                            "addSilence",
                                            "add_silence",
                                            "prefer_sync_tts",
                                            "prefer_async_tts",
                                            "async_tts",
                                            "projectId",
                                            "boundManuscriptPath",
                                            "sessionId",
                                            "ownerSessionId"};

void merge_object(Json& into, const Json& from, std::string_view key) {
  auto found = from.find(std::string(key));
  if (found == from.end() || !found->is_object()) return;
  Json& target = into[std::string(key)];
  if (!target.is_object()) target = Json::object();
  for (auto it = found->begin(); it != found->end(); ++it) target[it.key()] = it.value();
}

}  // namespace

namespace {

std::mutex& synthesizer_lock() {
  static std::mutex lock;
  return lock;
}
SpeechSynthesizer& installed_synthesizer() {
  static SpeechSynthesizer synthesizer;
  return synthesizer;
}

}  // namespace

void install_speech_synthesizer(SpeechSynthesizer synthesizer) {
  std::lock_guard lock(synthesizer_lock());
  installed_synthesizer() = std::move(synthesizer);
}

Result<Json> synthesize_speech(AppState& state, const Json& request, bool save_asset,
                               std::string_view provider_template) {
  SpeechSynthesizer synthesizer;
  {
    std::lock_guard lock(synthesizer_lock());
    synthesizer = installed_synthesizer();
  }
  if (!synthesizer) return synthesize_gateway_speech(state, request, save_asset, provider_template);
  return synthesizer(state, request, save_asset, provider_template);
}

Result<Json> clone_voice(AppState& state, const Json& request, const ReferenceFileGate& files) {
  return clone_gateway_voice(state, request, files);
}

Result<std::vector<Json>> parse_speech_sequence_segments(const Json& request) {
  if (!request.is_object() || !request.contains("segments") || !request["segments"].is_array())
    return Error{"voice.speech sequence requires segments"};
  const Json& segments = request["segments"];
  if (segments.empty()) return Error{"voice.speech sequence requires at least one segment"};
  if (segments.size() > kMostSequenceSegments) return Error{"voice.speech sequence supports at most 50 segments"};
  std::vector<Json> out;
  for (size_t i = 0; i < segments.size(); ++i) {
    const Json& segment = segments[i];
    auto text = segment.is_object() ? first_request_text(segment, {"input", "text"}) : std::nullopt;
    if (!text) return Error{segment_input_error(i + 1)};
    Json copy = segment;
    copy["input"] = *text;
    out.push_back(std::move(copy));
  }
  return out;
}

Result<Json> parse_tts_options(const Json& request, const Json& segment, size_t index) {
  Json out = Json::object();
  if (request.is_object())
    for (auto key : kSharedKeys)
      if (auto found = request.find(std::string(key)); found != request.end()) out[std::string(key)] = *found;
  for (std::string_view key : {std::string_view("voice_setting"), std::string_view("audio_setting")}) {
    Json merged = Json::object();
    merge_object(merged, request, key);
    merge_object(merged, segment, key);
    const Json& setting = merged[std::string(key)];
    if (setting.is_object() && !setting.empty()) out[std::string(key)] = setting;
  }
  if (request.is_object())
    if (auto extra = request.find("extra"); extra != request.end() && extra->is_object()) out["extra"] = *extra;
  if (segment.is_object())
    for (auto it = segment.begin(); it != segment.end(); ++it)
      if (it.key() != "voice_setting" && it.key() != "audio_setting") out[it.key()] = it.value();
  auto input = first_request_text(out, {"input", "text"});
  if (!input) return Error{segment_input_error(index + 1)};
  out["input"] = *input;
  if (!out.contains("title"))
    out["title"] = request_text(request, "title").value_or("TTS sequence") + " segment " + std::to_string(index + 1);
  out["runtimeBypass"] = true;
  return out;
}

Status mark_subject_voice_failed(AppState& state, std::string_view subject_id, std::string_view error) {
  return mark_subject_voice_clone_failed(state, subject_id, error);
}

}  // namespace zarvo
