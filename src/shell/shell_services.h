// What a running shell offers to the commands besides the application state:
// system notifications and opening folders or links with the system's
// handler. The window and the headless shell each provide their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace zarvo {

struct AppState;

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // Shows a system notification; any thread (a window marshals to its loop).
  virtual Status show_notification(const std::string& title, const std::optional<std::string>& body,
                                   const std::optional<std::string>& sound) = 0;
  // Opens a folder, file or http(s) link with the system's handler and waits
  // until the handler has been launched.
  virtual Status open_with_system(const std::string& target) = 0;
};

// The application handle that every window command receives.
struct ShellApp {
  AppState* state = nullptr;
  ShellServices* services = nullptr;
};

}  // namespace zarvo
