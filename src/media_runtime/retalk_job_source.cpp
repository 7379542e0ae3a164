// The job side of VideoRetalk preparation: the gate of the files a job may read.
#include "media_runtime/retalk_job_source.h"

#include "media_providers/reference_file_gate.h"
#include "session/session_attachment_paths.h"

namespace zarvo {

Result<Json> prepare_video_retalk_source(AppState& state, const Json& payload) {
  return prepare_video_retalk_source(state, payload,
                                     workspace_file_gate(state, attachment_search_folders(state).folders));
}

}  // namespace zarvo
