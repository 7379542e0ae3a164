// The YouTube note save, answering that the knowledge ingest is not available.
#include "knowledge/youtube_note_ingest.h"

namespace zarvo {

Result<Json> save_youtube_note(AppState&, const YoutubeSavePayload&) {
  return Error{"knowledge ingest not available"};
}

}  // namespace zarvo
