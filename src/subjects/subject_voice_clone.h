// Starting the voice clone of a subject's voice sample: a "voice_clone" media
// job queued when the subject has a sample and no voice for the configured
// target TTS model yet, and its queued state recorded on the subject. The
// voice gateway's models and the media job store build on this folder, so
// start-up hands them in.
#pragma once

#include <functional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/subject_records.h"

namespace zarvo {

struct ConfiguredVoiceModels {
  std::string clone_model;
  std::string tts_model;
};

struct SubjectVoiceCloneServices {
  // The clone and TTS models of the voice gateway resolved without a payload.
  std::function<Result<ConfiguredVoiceModels>(AppState&)> configured_models;
  // A queued media job of this kind and request; its view.
  std::function<Result<Json>(AppState&, const std::string& kind, const Json& request)> create_job;
};

void install_subject_voice_clone_services(SubjectVoiceCloneServices services);

// The job request a subject's clone queues (empty when the subject has no
// sample), for the target TTS model and clone model given.
Json subject_voice_clone_request(const SubjectRecord& subject, const std::string& clone_model,
                                 const std::string& target_tts_model);

// Callers ignore the answer; without installed services: "voice clone not available".
Status start_subject_voice_clone(AppState& state, const SubjectRecord& subject);

}  // namespace zarvo
