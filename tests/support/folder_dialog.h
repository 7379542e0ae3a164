// The system's folder and file dialogs a window under test opens, answered from
// outside the program as a person answers it: with the keyboard, through the
// display's input (xdotool), so the real GTK dialog takes the folder.
#pragma once

#include <filesystem>
#include <future>
#include <string>

#include "support/window_harness.h"

namespace zarvo::testing {

struct DialogAnswer {
  bool shown = false;   // a dialog of the title was mapped on the run's display
  bool closed = false;  // none was shown at the last look, after one had been
  std::string failure;  // what went wrong, for the test's message
};

// Until `run` has ended: looks for windows titled `title` on the display of
// the run whose display number `display_file` receives (window_display_file),
// and answers each one shown once as a person does: gives it the keyboard,
// goes to the home folder (Alt+Home), opens its location entry (Ctrl+L),
// types `folder` from `home` (the program's home folder, which holds it)
// with a last "/" and presses Return.
DialogAnswer answer_folder_dialog(const std::filesystem::path& display_file, const std::string& title,
                                  const std::filesystem::path& home, const std::filesystem::path& folder,
                                  const std::future<WindowRun>& run);

// The same for the system's file dialog: types `file` from `home` with no
// last "/", so the dialog takes the file.
DialogAnswer answer_file_dialog(const std::filesystem::path& display_file, const std::string& title,
                                const std::filesystem::path& home, const std::filesystem::path& file,
                                const std::future<WindowRun>& run);

}  // namespace zarvo::testing
