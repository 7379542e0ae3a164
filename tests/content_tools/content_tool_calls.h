// The analysis proxy as video.analyze makes it: the source opened once
// through the media actions' gate, the proxy made from that file.
#pragma once

#include <filesystem>
#include <string>

#include "media_providers/reference_media.h"
#include "tools/app_cli/media_actions.h"
#include "tools/app_cli/video_analysis_proxy.h"

namespace zarvo::testing {

inline Result<std::filesystem::path> make_proxy_of(AppState& state, const std::string& path) {
  ZARVO_TRY_ASSIGN(OpenedFile opened, open_gated_file(path, media_action_gate(state)));
  return make_video_analysis_proxy(state, path, opened, 2u << 20, 1u << 20);
}

}  // namespace zarvo::testing
