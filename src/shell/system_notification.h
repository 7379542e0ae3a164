// The body of the window's "show a system notification" command: the title,
// body and sound cleaned up and handed to the running shell's notifier.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"
#include "shell/shell_services.h"

namespace zarvo {

// Trims the title ("title is required" when blank) and shows the notification.
Result<Json> show_system_notification(ShellServices& services, const std::string& title,
                                      const std::optional<std::string>& body, const std::optional<std::string>& sound);

}  // namespace zarvo
