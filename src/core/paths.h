// Where the application keeps its files on this machine. Everything honours
// HOME and the XDG variables, so a test points them at a temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace zarvo {

namespace fs = std::filesystem;

// The user's home folder: $HOME, else the password database, else ".".
fs::path home_dir();
// $XDG_CONFIG_HOME, default ~/.config (the roaming application-data folder).
fs::path config_home_dir();
// $XDG_DATA_HOME, default ~/.local/share.
fs::path data_home_dir();
// The application data folder "Zarvo" in the config home (not created here).
fs::path app_data_dir();
// The I/O error's display text: the platform message, then " (os error N)".
std::string io_error_text(const std::error_code& ec);
// The same for an errno value.
std::string errno_error_text(int err);

}  // namespace zarvo
