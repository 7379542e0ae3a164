// Known folders of the user, from the environment.
#include "core/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zarvo {

fs::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
    return fs::path(result->pw_dir);
  return fs::path(".");
}

fs::path config_home_dir() {
  if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir && *dir && fs::path(dir).is_absolute())
    return fs::path(dir);
  return home_dir() / ".config";
}

fs::path data_home_dir() {
  if (const char* dir = std::getenv("XDG_DATA_HOME"); dir && *dir && fs::path(dir).is_absolute())
    return fs::path(dir);
  return home_dir() / ".local" / "share";
}

fs::path app_data_dir() { return config_home_dir() / "Zarvo"; }

std::string io_error_text(const std::error_code& ec) {
  std::string text = ec.message();
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    text += " (os error " + std::to_string(ec.value()) + ")";
  return text;
}

std::string errno_error_text(int err) { return io_error_text(std::error_code(err, std::system_category())); }

}  // namespace zarvo
