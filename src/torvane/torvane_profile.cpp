// Loading the torvane profile: not available until the profile store exists.
#include "torvane/torvane_profile.h"

namespace zarvo {

Result<TorvaneProfileBundle> load_torvane_profile_bundle(AppState&) {
  return Error{"torvane profile not available"};
}

}  // namespace zarvo
