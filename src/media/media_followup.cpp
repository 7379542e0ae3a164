#include "media/media_followup.h"

namespace zarvo {

Result<std::optional<Json>> register_media_followup(AppState&, const std::string&, const std::string&,
                                                    const std::string&, const std::string&, int64_t) {
  return Error{kMediaFollowupsNotAvailable};
}

}  // namespace zarvo
