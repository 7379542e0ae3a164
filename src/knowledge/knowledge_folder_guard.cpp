// The knowledge folder's confinement test and import lock.
#include "knowledge/knowledge_folder_guard.h"

#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "file_refs/file_confinement.h"
#include "helpers/path_containment.h"

namespace zarvo {

namespace fs = std::filesystem;

Status confine_to_knowledge_dir(const fs::path& path, const fs::path& knowledge_dir) {
  if (!lies_strictly_inside(path, knowledge_dir)) return Error{kOutsideAllowedFolders, ErrorKind::Refused};
  return Status{};
}

std::unique_lock<std::mutex> lock_knowledge_folder(const fs::path& knowledge_dir) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::error_code ec;
  fs::path real = fs::weakly_canonical(knowledge_dir, ec);
  std::string key = (ec ? knowledge_dir : real).string();
  std::mutex* folder_mutex = nullptr;
  {
    std::lock_guard guard(registry_mutex);
    auto& slot = locks[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    folder_mutex = slot.get();
  }
  return std::unique_lock<std::mutex>(*folder_mutex);
}

}  // namespace zarvo
