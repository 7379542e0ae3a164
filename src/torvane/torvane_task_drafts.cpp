#include "torvane/torvane_task_drafts.h"

namespace zarvo {

Result<Json> confirm_torvane_task_draft(AppState&, const Json&) {
  return make_error("torvane task drafts not available");
}

}  // namespace zarvo
