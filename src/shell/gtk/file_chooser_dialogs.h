// GTK's file chooser for the open, folder and save dialogs of the window,
// shown on the main loop while the asking thread waits for the answer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "core/result.h"

namespace zarvo {

// Chosen files, or one chosen folder in folder mode (empty when cancelled).
Result<std::vector<std::string>> gtk_open_file_dialog(GtkWindow* parent, const std::string& title, bool folder_mode,
                                                      bool multiple);
// The chosen save path (none when cancelled); the proposed name and the
// initial folder are filled in, and replacing a file asks first.
Result<std::optional<std::string>> gtk_save_file_dialog(GtkWindow* parent, const std::string& title,
                                                        const std::string& proposed_name,
                                                        const std::optional<std::filesystem::path>& initial_dir);

}  // namespace zarvo
