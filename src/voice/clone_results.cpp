// Clone results: stale and replaced voices.
#include "voice/clone_results.h"

#include "helpers/text_basics.h"
#include "subjects/subject_library.h"
#include "subjects/subject_voice.h"

namespace zarvo {

namespace {

// Read under the library's lock: a clone's start holds it until the job it
// made is recorded on the subject, so a clone that ends that soon finds
// itself current.
std::optional<SubjectRecord> find_subject(AppState& state, std::string_view owner_id, Status& failure) {
  auto library_lock = lock_subject_library();
  failure = load_subjects_catalog(state);
  if (!failure.ok()) return std::nullopt;
  auto snapshot = snapshot_store_subjects(state);
  if (!snapshot.ok()) {
    failure = Error{snapshot.error()};
    return std::nullopt;
  }
  for (SubjectRecord& subject : snapshot->subjects)
    if (subject.id == owner_id) return std::move(subject);
  return std::nullopt;
}

}  // namespace

void stamp_voice_models(Json& voice, std::string_view clone_model, std::string_view target_tts_model,
                        const Json& request) {
  if (!voice.is_object()) return;
  std::string clone = trim_text(clone_model);
  std::string target = trim_text(target_tts_model);
  if (!clone.empty()) voice["cloneModel"] = clone;
  if (!target.empty()) {
    voice["targetTtsModel"] = target;
    voice["target_tts_model"] = target;
    voice["ttsModel"] = target;
  }
  if (auto provider = voice_text(request, "provider")) voice["provider"] = *provider;
  else if (is_cosyvoice_model(clone_model) || is_cosyvoice_model(target_tts_model)) voice["provider"] = "cosyvoice";
  else if (is_minimax_model(target_tts_model)) voice["provider"] = "minimax";
}

Result<std::optional<std::string>> current_subject_voice_id(AppState& state, std::string_view owner_id,
                                                            std::string_view target_tts_model) {
  Status failure;
  auto subject = find_subject(state, owner_id, failure);
  if (!failure.ok()) return Error{failure.error()};
  if (!subject) return std::optional<std::string>();
  return subject_voice_id_for_model(*subject, target_tts_model);
}

Result<bool> is_subject_voice_job_current(AppState& state, std::string_view owner_id, std::string_view job_id,
                                          std::string_view target_tts_model) {
  std::string job = trim_text(job_id);
  if (job.empty()) return true;
  Status failure;
  auto subject = find_subject(state, owner_id, failure);
  if (!failure.ok()) return Error{failure.error()};
  if (!subject || !subject->voice) return false;
  const Json& voice = *subject->voice;
  if (voice.is_object() && voice.contains("voiceMappings") && voice["voiceMappings"].is_object()) {
    for (const auto& [key, entry] : voice["voiceMappings"].items()) {
      if (!voice_matches_target_model(entry, target_tts_model)) continue;
      auto entry_job = voice_text(entry, "jobId");
      if (!entry_job) continue;
      return *entry_job == job;
    }
  }
  if (auto flat_model = pick_target_tts_model(voice);
      flat_model && lowercase_trimmed(*flat_model) != lowercase_trimmed(target_tts_model))
    return true;
  std::string flat_job;
  if (voice.is_object() && voice.contains("jobId") && voice["jobId"].is_string())
    flat_job = trim_text(voice["jobId"].get<std::string>());
  return flat_job == job;
}

void cleanup_stale_voice_clone(const VoiceProviderSettings& settings, std::string_view owner_id,
                               std::string_view target_tts_model, std::string_view job_id, const Json& voice) {
  auto voice_id = payload_voice_id(voice);
  if (!voice_id) return;
  Json fields{{"ownerAssetId", owner_id},
              {"targetTtsModel", target_tts_model},
              {"jobId", job_id},
              {"deletedVoiceId", *voice_id}};
  Status deleted = delete_provider_voice(settings, *voice_id);
  if (deleted.ok()) {
    log_voice_clone_event(LogLevel::kInfo, "cleanup_stale_voice",
                          "deleted stale voice clone result for subject=" + std::string(owner_id) +
                              " target_tts_model=" + std::string(target_tts_model),
                          fields);
    return;
  }
  fields["error"] = deleted.error();
  log_voice_clone_event(LogLevel::kWarn, "cleanup_stale_voice_failed",
                        "failed to delete stale voice clone result for subject=" + std::string(owner_id) + ": " +
                            deleted.error(),
                        fields);
}

void cleanup_replaced_voice(const VoiceProviderSettings& settings, std::string_view owner_id,
                            std::string_view target_tts_model, const std::optional<std::string>& previous_voice_id,
                            const Json& voice) {
  if (!previous_voice_id || is_blank(*previous_voice_id)) return;
  std::string previous = trim_text(*previous_voice_id);
  std::string next = payload_voice_id(voice).value_or("");
  if (previous == next) return;
  Json fields{{"ownerAssetId", owner_id},
              {"targetTtsModel", target_tts_model},
              {"deletedVoiceId", previous},
              {"nextVoiceId", next}};
  Status deleted = delete_provider_voice(settings, previous);
  if (deleted.ok()) {
    log_voice_clone_event(LogLevel::kInfo, "cleanup_replaced_voice",
                          "deleted replaced voice id for subject=" + std::string(owner_id) +
                              " target_tts_model=" + std::string(target_tts_model),
                          fields);
    return;
  }
  fields["error"] = deleted.error();
  log_voice_clone_event(LogLevel::kWarn, "cleanup_replaced_voice_failed",
                        "failed to delete replaced voice id for subject=" + std::string(owner_id) + ": " +
                            deleted.error(),
                        fields);
}

}  // namespace zarvo
