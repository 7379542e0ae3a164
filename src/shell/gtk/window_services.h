// The window's services to the commands and channels: notifications, the
// system's handler for folders and links, the clipboard and the folder
// chooser, all run on the GTK main loop. The window installs them as the
// process's desktop services while it runs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "commands/system/desktop_services.h"
#include "shell/shell_services.h"

namespace zarvo {

class WindowServices : public ShellServices {
 public:
  explicit WindowServices(std::string app_name);
  void set_window(GtkWindow* window) { window_ = window; }
  Status show_notification(const std::string& title, const std::optional<std::string>& body,
                           const std::optional<std::string>& sound) override;
  Status open_with_system(const std::string& target) override;
  Result<std::string> read_clipboard_text();
  Status write_clipboard_text(const std::string& text);
  // The picture of an image file on the clipboard; false when it does not decode.
  Result<bool> copy_clipboard_image(const std::filesystem::path& image);
  // The chosen folder, or none when the user cancelled.
  Result<std::vector<std::string>> pick_folder(const std::string& title);

  // These services in the form the channels use; valid while this object lives.
  DesktopServices desktop_services();

 private:
  std::string app_name_;
  GtkWindow* window_ = nullptr;
};

}  // namespace zarvo
