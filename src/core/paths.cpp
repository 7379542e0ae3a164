// Known folders of the user, from the environment.
#include "core/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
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

std::optional<fs::path> xdg_user_dir(std::string_view name) {
  std::ifstream file(config_home_dir() / "user-dirs.dirs");
  std::string line;
  std::string key = "XDG_" + std::string(name) + "_DIR=";
  while (std::getline(file, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) return home_dir() / value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
    if (!value.empty() && value.front() == '/') return fs::path(value);
  }
  return std::nullopt;
}

fs::path data_home_dir() {
  if (const char* dir = std::getenv("XDG_DATA_HOME"); dir && *dir && fs::path(dir).is_absolute()) return fs::path(dir);
  return home_dir() / ".local" / "share";
}

fs::path app_data_dir() { return config_home_dir() / "Zarvo"; }

Status create_private_dirs(const fs::path& dir) {
  // Walk up to the nearest folder that exists, then make the rest downwards.
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path at = dir; !at.empty(); at = at.parent_path()) {
    if (fs::exists(at, ec)) break;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return Error{errno_error_text(errno)};
  }
  if (!fs::is_directory(dir, ec)) return Error{ec ? io_error_text(ec) : errno_error_text(ENOTDIR)};
  return ok_status();
}

void restrict_dir_to_owner(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & 0077) != 0) ::chmod(dir.c_str(), st.st_mode & 0700);
}

std::string io_error_text(const std::error_code& ec) {
  std::string text = ec.message();
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    text += " (os error " + std::to_string(ec.value()) + ")";
  return text;
}

std::string errno_error_text(int err) { return io_error_text(std::error_code(err, std::system_category())); }

}  // namespace zarvo
