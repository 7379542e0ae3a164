// A temporary folder per test, with HOME and the XDG folders pointed into it,
// so no test touches the machine's real files.
#pragma once

#include <filesystem>
#include <string>

namespace zarvo::testing {

class TempEnv {
 public:
  TempEnv();
  ~TempEnv();
  TempEnv(const TempEnv&) = delete;
  TempEnv& operator=(const TempEnv&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path config_home() const { return root_ / "home" / ".config"; }
  std::filesystem::path app_data() const { return config_home() / "Zarvo"; }

 private:
  std::filesystem::path root_;
  std::string saved_home_, saved_config_, saved_data_;
  bool had_home_ = false, had_config_ = false, had_data_ = false;
};

// Reads a whole file (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);
// Writes a whole file, creating its folder.
void write_file(const std::filesystem::path& path, const std::string& text);
// The permission bits of a file or folder (0 when it cannot be looked at).
unsigned file_mode(const std::filesystem::path& path);

}  // namespace zarvo::testing
