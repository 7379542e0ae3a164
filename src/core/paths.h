// Where the application keeps its files on this machine. Everything honours
// HOME and the XDG variables, so a test points them at a temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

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
// A special folder of "user-dirs.dirs" in the config home ("DOWNLOAD" for
// XDG_DOWNLOAD_DIR): "$HOME/…" or an absolute path; none when not set there.
std::optional<fs::path> xdg_user_dir(std::string_view name);
// Creates `dir` and every missing folder above it with mode 0700, so that
// nothing the user's data folder holds is readable by other local users;
// folders that already exist keep their mode. Fails with the I/O error text.
Status create_private_dirs(const fs::path& dir);
// Sets an existing folder of ours to 0700 (folders made by older versions
// were 0755); a failure changes nothing and is not reported.
void restrict_dir_to_owner(const fs::path& dir);

// The I/O error's display text: the platform message, then " (os error N)".
std::string io_error_text(const std::error_code& ec);
// The same for an errno value.
std::string errno_error_text(int err);

}  // namespace zarvo
