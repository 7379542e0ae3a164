// The partial downloads of finished videos ("<media>/generated/<name>.mp4.tmp",
// `media_download_temporary`), which a job that still downloads resumes
// with a range request after a restart: start-up keeps those and removes
// the ones no job will resume.
#pragma once

#include <cstddef>

#include "app_state/app_state.h"

namespace zarvo {

// Removes the partial downloads older than this process whose job no longer
// downloads (it ended, was cancelled, or is gone); answers how many went.
size_t remove_abandoned_video_downloads(AppState& state);

}  // namespace zarvo
