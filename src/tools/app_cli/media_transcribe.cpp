// The media transcription action: not part of this build yet.
#include "tools/app_cli/media_actions.h"

namespace zarvo {

Result<Json> run_media_transcribe(AppState&, const std::optional<std::string>&, const Json&) {
  return Error{"media transcription not available"};
}

}  // namespace zarvo
