// No session has an active media task until media tasks are tracked per session.
#include "media/active_media_task_context.h"

namespace zarvo {

std::string render_active_media_task_context(const AppStore&, const std::optional<std::string>&) { return {}; }

}  // namespace zarvo
