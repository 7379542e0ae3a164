// The system's open, folder and save dialogs for channel handlers. The window
// shows GTK's file chooser on its main loop; without the window, zenity is
// run when a desktop session is there; otherwise the dialogs answer that
// they are not available. Each call blocks until the user answers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

// Chosen paths (empty when cancelled). In folder mode one folder is chosen
// and `multiple` is not used.
Result<std::vector<std::string>> show_open_file_dialog(const std::string& title, bool folder_mode, bool multiple);

// The chosen path, or none when cancelled.
Result<std::optional<std::string>> show_save_file_dialog(const std::string& title, const std::string& proposed_name,
                                                         const std::optional<std::filesystem::path>& initial_dir);

// The forms used without the window: zenity, run with an argument list.
Result<std::vector<std::string>> zenity_open_file_dialog(const std::string& title, bool folder_mode, bool multiple);
Result<std::optional<std::string>> zenity_save_file_dialog(const std::string& title, const std::string& proposed_name,
                                                           const std::optional<std::filesystem::path>& initial_dir);

}  // namespace zarvo
