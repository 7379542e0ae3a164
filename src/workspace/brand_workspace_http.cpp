// The brand workspace routes' answer while they are not built.
#include "workspace/brand_workspace_http.h"

namespace zarvo {

Result<DaemonRouteReply> serve_brand_workspace_http(AppState&, const std::string&, const std::string&,
                                                    const std::string&) {
  return Error{"brand workspace not available"};
}

}  // namespace zarvo
