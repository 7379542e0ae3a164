// The window's services to the commands: notifications and the system's
// handler for folders and links, both run on the GTK main loop.
#pragma once

#include <string>

#include <gtk/gtk.h>

#include "shell/shell_services.h"

namespace zarvo {

class WindowServices : public ShellServices {
 public:
  explicit WindowServices(std::string app_name);
  void set_window(GtkWindow* window) { window_ = window; }
  Status show_notification(const std::string& title, const std::optional<std::string>& body,
                           const std::optional<std::string>& sound) override;
  Status open_with_system(const std::string& target) override;

 private:
  std::string app_name_;
  GtkWindow* window_ = nullptr;
};

}  // namespace zarvo
