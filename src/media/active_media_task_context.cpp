// No session has an active media task until media tasks are tracked per session.
#include "media/active_media_task_context.h"

namespace zarvo {

std::string render_active_media_task_context(const AppStore&, const std::optional<std::string>&) { return {}; }

// With no active task known for any session, every speech request may go on.
std::optional<Json> check_active_media_task_speech(const AppStore&, const Json&) { return std::nullopt; }

}  // namespace zarvo
