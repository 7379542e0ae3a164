// The subject's own voice clone.
#include "subjects/subject_voice_clone.h"


#include "core/installed_hook.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "subjects/subject_library.h"
#include "subjects/subject_voice.h"

namespace zarvo {

namespace {

InstalledHook<SubjectVoiceCloneServices>& installed_services() {
  // Never destroyed: a subject saved at exit may still ask for them.
  static auto* hook = new InstalledHook<SubjectVoiceCloneServices>();
  return *hook;
}

}  // namespace

void install_subject_voice_clone_services(SubjectVoiceCloneServices services) {
  installed_services().install(std::move(services));
}

Json subject_voice_clone_request(const SubjectRecord& subject, const std::string& clone_model,
                                 const std::string& target_tts_model) {
  bool from_voice = subject.voice_path.has_value();
  const std::optional<std::string>& sample = from_voice ? subject.voice_path : subject.video_path;
  if (!sample) return Json::object();
  Json request{{"ownerAssetId", subject.id},
               {"samplePath", *sample},
               {"sampleSource", from_voice ? "voice" : "video"},
               {"name", subject.name},
               {"writeBack", true},
               {"model", clone_model},
               {"targetTtsModel", target_tts_model},
               {"target_tts_model", target_tts_model}};
  if (subject.voice)
    if (auto language = json_non_empty_string(*subject.voice, "language")) request["language"] = *language;
  return request;
}

Status start_subject_voice_clone(AppState& state, const SubjectRecord& subject) {
  SubjectVoiceCloneServices services = installed_services().current();
  if (!services.configured_models || !services.create_job) return Error{"voice clone not available"};
  ZARVO_TRY_ASSIGN(ConfiguredVoiceModels models, services.configured_models(state));
  std::string target = derive_target_tts_model(models.clone_model, models.tts_model);
  if (!subject.voice_path && !subject.video_path) return ok_status();
  if (subject_voice_id_for_model(subject, target)) return ok_status();
  if (subject.voice && subject.voice->is_object())
    if (auto status = json_non_empty_string(*subject.voice, "status");
        status && *status != "queued" && *status != "failed")
      return ok_status();
  Json request = subject_voice_clone_request(subject, models.clone_model, target);
  // The job's own marks of the subject (its failure, its voice) take the
  // library's lock: held from the job's creation until its "queued" state is
  // written, so the job's end always lands after it.
  auto library_lock = lock_subject_library();
  auto job = services.create_job(state, "voice_clone", request);
  if (!job.ok()) {
    (void)mark_subject_voice_clone_failed(state, subject.id, job.error(), library_lock);
    return ok_status();
  }
  std::string job_id = job->contains("jobId") && (*job)["jobId"].is_string() ? (*job)["jobId"].get<std::string>() : "";
  return update_subject_voice_binding(state, subject.id,
                                      Json{{"status", "queued"},
                                           {"jobId", job_id},
                                           {"updatedAt", now_millis_text()},
                                           {"sampleFilePath", request["samplePath"]}},
                                      library_lock);
}

}  // namespace zarvo
