#include "media/media_actions.h"

namespace zarvo {

Result<Json> run_media_edit(AppState&, const std::optional<std::string>&, const Json&) {
  return Error{kMediaEditNotAvailable};
}

Result<Json> run_media_transcribe(AppState&, const std::optional<std::string>&, const Json&) {
  return Error{kMediaTranscribeNotAvailable};
}

}  // namespace zarvo
