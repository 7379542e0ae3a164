// The registry of per-path locks; an entry lives as long as the process.
#include "helpers/path_lock.h"

#include <map>
#include <memory>
#include <string>
#include <system_error>

namespace zarvo {

namespace fs = std::filesystem;

std::unique_lock<std::mutex> lock_path(const fs::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  std::string key = (ec ? path : real).string();
  std::mutex* path_mutex = nullptr;
  {
    std::lock_guard guard(registry_mutex);
    auto& slot = locks[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    path_mutex = slot.get();
  }
  return std::unique_lock<std::mutex>(*path_mutex);
}

}  // namespace zarvo
