// Which media requests the window grants.
#include "shell/media_permission.h"

namespace zarvo {

bool window_grants_media(std::string_view page_uri, bool audio, bool video) {
  return audio && !video && page_uri.starts_with(kAppOrigin);
}

}  // namespace zarvo
