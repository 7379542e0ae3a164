// The voice subsystem's services as the media tasks call them: synthesis and
// cloning are not built yet; the sequence readers and the failed-voice mark
// are.
#include "media_runtime/voice_services.h"

namespace zarvo {

Result<Json> synthesize_speech(AppState&, const Json&, bool, std::string_view) {
  return Error{kSpeechSynthesisNotAvailable};
}

Result<Json> clone_voice(AppState&, const Json&) { return Error{kVoiceCloneNotAvailable}; }

Result<std::vector<Json>> parse_speech_sequence_segments(const Json&) { return Error{kSpeechSynthesisNotAvailable}; }

Result<Json> parse_tts_options(const Json&, const Json&, size_t) { return Error{kSpeechSynthesisNotAvailable}; }

Status mark_subject_voice_failed(AppState&, std::string_view, std::string_view) {
  return Error{kVoiceCloneNotAvailable};
}

}  // namespace zarvo
