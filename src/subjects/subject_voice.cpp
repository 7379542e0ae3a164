// Subject voice objects.
#include "subjects/subject_voice.h"

#include <algorithm>

#include "app_state/workspace.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "subjects/subject_library.h"

namespace zarvo {

namespace {

std::optional<std::string> voice_id_of(const Json& object) {
  return first_payload_text(object, {"voiceId", "voice_id"});
}

// Changes the voice object of one subject, the library's lock held by the
// caller: snapshot, change, catalog files, store. An id that names no subject
// writes nothing.
template <class Change>
Status change_subject_voice_held(AppState& state, std::string_view owner_id, Change&& change) {
  ZARVO_TRY_STATUS(load_subjects_catalog(state));
  ZARVO_TRY_ASSIGN(HeldFolder library, held_subjects_folder(state));
  ZARVO_TRY_ASSIGN(SubjectLibrarySnapshot snapshot, snapshot_store_subjects(state));
  auto subject = std::find_if(snapshot.subjects.begin(), snapshot.subjects.end(),
                              [&](const SubjectRecord& s) { return s.id == owner_id; });
  if (subject == snapshot.subjects.end()) return {};
  Json voice = subject->voice && subject->voice->is_object() ? *subject->voice : Json::object();
  change(voice);
  subject->voice = std::move(voice);
  subject->updated_at = now_millis_text();
  ZARVO_TRY_STATUS(write_subject_catalog_files(library, snapshot.categories, snapshot.subjects));
  return replace_store_subjects(state, std::move(snapshot.categories), std::move(snapshot.subjects));
}

template <class Change>
Status change_subject_voice(AppState& state, std::string_view owner_id, Change&& change) {
  auto lock = lock_subject_library();
  return change_subject_voice_held(state, owner_id, std::forward<Change>(change));
}

void merge_voice_binding(Json& voice, const Json& binding) {
  if (!binding.is_object()) return;
  for (const auto& [key, value] : binding.items()) voice[key] = value;
  std::string now = now_millis_text();
  if (auto model = pick_target_tts_model(binding)) {
    Json entry = binding;
    if (auto id = voice_id_of(binding)) {
      entry["voiceId"] = *id;
      entry["voice_id"] = *id;
    }
    entry["targetTtsModel"] = *model;
    entry["target_tts_model"] = *model;
    entry["ttsModel"] = *model;
    entry["updatedAt"] = now;
    if (!voice.contains("voiceMappings") || !voice["voiceMappings"].is_object())
      voice["voiceMappings"] = Json::object();
    voice["voiceMappings"][lowercase_trimmed(*model)] = std::move(entry);
  }
  voice["updatedAt"] = now;
  voice.erase("lastError");
}

void mark_voice_failed(Json& voice, std::string_view error) {
  voice["status"] = "failed";
  voice["lastError"] = std::string(error);
  voice["voiceId"] = nullptr;
  voice["voice_id"] = nullptr;
  voice["updatedAt"] = now_millis_text();
}

}  // namespace

std::string lowercase_trimmed(std::string_view text) { return text_ascii_lower(trim_text(text)); }

bool is_minimax_model(std::string_view model) {
  std::string m = lowercase_trimmed(model);
  return m.find("minimax") != std::string::npos ||
         (m.size() >= 7 && (starts_with(m, "speech-") || starts_with(m, "speech_")));
}

std::optional<std::string> pick_target_tts_model(const Json& object) {
  return first_payload_text(object, {"targetTtsModel", "target_tts_model", "ttsModel", "tts_model", "model"});
}

bool voice_matches_target_model(const Json& object, std::string_view model) {
  if (is_blank(model)) return true;
  auto picked = pick_target_tts_model(object);
  return picked && lowercase_trimmed(*picked) == lowercase_trimmed(model);
}

std::optional<std::string> subject_voice_id_for_model(const SubjectRecord& subject, std::string_view model) {
  if (!subject.voice) return std::nullopt;
  const Json& voice = *subject.voice;
  if (const Json* mappings = find_member(voice, "voiceMappings"); mappings && mappings->is_object())
    for (const auto& [key, entry] : mappings->items())
      if (voice_matches_target_model(entry, model)) {
        if (!entry.is_object()) return std::nullopt;
        return voice_id_of(entry);
      }
  bool names_model = pick_target_tts_model(voice).has_value();
  if (voice_matches_target_model(voice, model) || (!names_model && is_minimax_model(model))) return voice_id_of(voice);
  return std::nullopt;
}

Status update_subject_voice_binding(AppState& state, std::string_view owner_id, const Json& binding) {
  return change_subject_voice(state, owner_id, [&](Json& voice) { merge_voice_binding(voice, binding); });
}

Status update_subject_voice_binding(AppState& state, std::string_view owner_id, const Json& binding,
                                    const SubjectLibraryHeld&) {
  return change_subject_voice_held(state, owner_id, [&](Json& voice) { merge_voice_binding(voice, binding); });
}

Status mark_subject_voice_clone_failed(AppState& state, std::string_view owner_id, std::string_view error) {
  return change_subject_voice(state, owner_id, [&](Json& voice) { mark_voice_failed(voice, error); });
}

Status mark_subject_voice_clone_failed(AppState& state, std::string_view owner_id, std::string_view error,
                                       const SubjectLibraryHeld&) {
  return change_subject_voice_held(state, owner_id, [&](Json& voice) { mark_voice_failed(voice, error); });
}

std::string derive_target_tts_model(std::string_view clone_model, std::string_view fallback_model) {
  std::string m = lowercase_trimmed(clone_model);
  constexpr std::string_view kSuffix = "-voice-clone";
  if (ends_with(m, kSuffix)) {
    while (ends_with(m, kSuffix)) m.resize(m.size() - kSuffix.size());
    return m;
  }
  if (m.find("cosyvoice") != std::string::npos) return "cosyvoice-v3.5-plus";
  return trim_text(fallback_model);
}

std::string resolve_clone_target_tts_model(const Json& request, std::string_view clone_model,
                                           std::string_view configured_tts_model) {
  if (auto named = first_payload_text(request, {"targetTtsModel", "target_tts_model", "ttsModel", "tts_model"}))
    return *named;
  std::string fallback(configured_tts_model);
  std::string clone = lowercase_trimmed(clone_model);
  if (lowercase_trimmed(configured_tts_model) == clone && clone.find("clone") != std::string::npos) fallback.clear();
  return derive_target_tts_model(clone_model, fallback);
}

}  // namespace zarvo
