#include "workspace/brand_workspace_status.h"

namespace zarvo {

Result<Json> brand_workspace_capture_status(const AppState&) {
  return Error{"brand workspace not available"};
}

}  // namespace zarvo
