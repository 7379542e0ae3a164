// The speech voice and model checks over the subject library.
#include "voice/speech_voice_checks.h"

#include "helpers/text_basics.h"
#include "subjects/subject_library.h"
#include "subjects/subject_voice.h"
#include "voice/builtin_voices.h"
#include "voice/voice_provider.h"

namespace zarvo {

namespace {

bool binding_has_voice(const Json& binding, std::string_view voice_id) {
  auto id = first_voice_text(binding, {"voiceId", "voice_id"});
  return id && *id == voice_id;
}

bool same_model(std::string_view a, std::string_view b) { return lowercase_trimmed(a) == lowercase_trimmed(b); }

}  // namespace

std::optional<std::string> subject_voice_tts_model(AppState& state, std::string_view voice_id) {
  if (!load_subjects_catalog(state).ok()) return std::nullopt;
  std::string id = trim_text(voice_id);
  if (id.empty()) return std::nullopt;
  auto snapshot = snapshot_store_subjects(state);
  if (!snapshot.ok()) return std::nullopt;
  for (const SubjectRecord& subject : snapshot->subjects) {
    if (!subject.voice) continue;
    const Json& voice = *subject.voice;
    if (voice.is_object() && voice.contains("voiceMappings") && voice["voiceMappings"].is_object()) {
      for (const auto& [key, mapping] : voice["voiceMappings"].items()) {
        if (!mapping.is_object() || !binding_has_voice(mapping, id)) continue;
        if (auto model = pick_target_tts_model(mapping)) return model;
      }
    }
    if (voice.is_object() && binding_has_voice(voice, id))
      if (auto model = pick_target_tts_model(voice)) return model;
  }
  return std::nullopt;
}

std::optional<std::string> check_speech_voice(AppState& state, const Json& request, std::string_view voice_id,
                                              std::string_view model) {
  std::string id(voice_id);
  if (auto target = first_voice_text(request, {"voiceTargetTtsModel", "voice_target_tts_model", "targetTtsModel",
                                               "target_tts_model", "ttsModel", "tts_model"});
      target && !same_model(*target, model))
    return "音色 " + id + " 绑定到 TTS 模型 " + *target + "，不能用于当前模型 " + std::string(model);
  if (is_cosyvoice_model(model))
    for (const Json& record : builtin_voice_catalog())
      if (provider_voice_id(record) == id)
        return std::string("cosyvoice-v3.5-plus 不支持系统音色，请选择已复刻到 CosyVoice 的音色");
  if (Status loaded = load_subjects_catalog(state); !loaded.ok()) return loaded.error();
  auto snapshot = snapshot_store_subjects(state);
  if (!snapshot.ok()) return snapshot.error();
  for (const SubjectRecord& subject : snapshot->subjects) {
    if (!subject.voice || !subject.voice->is_object()) continue;
    const Json& voice = *subject.voice;
    if (binding_has_voice(voice, id)) {
      if (!pick_target_tts_model(voice) && is_cosyvoice_model(model))
        return std::string("当前角色音色没有 CosyVoice 映射，请先用 cosyvoice-v3.5-plus-voice-clone 复刻");
      if (voice_matches_target_model(voice, model)) return std::nullopt;
    }
    if (voice.contains("voiceMappings") && voice["voiceMappings"].is_object()) {
      for (const auto& [key, mapping] : voice["voiceMappings"].items()) {
        if (!mapping.is_object() || !binding_has_voice(mapping, id)) continue;
        if (voice_matches_target_model(mapping, model)) return std::nullopt;
        return "音色 " + id + " 不属于当前 TTS 模型 " + std::string(model) + "，请切换模型或重新选择音色";
      }
    }
  }
  return std::nullopt;
}

}  // namespace zarvo
