// The folder locks live for the whole process; there is one per memory
// folder ever written, a handful at most.
#include "memory/memory_folder_lock.h"

#include <map>
#include <mutex>
#include <string>

namespace zarvo {

std::shared_ptr<MemoryFolderLock> memory_folder_lock(const std::filesystem::path& folder) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::shared_ptr<MemoryFolderLock>> registry;
  const std::string key = folder.lexically_normal().string();
  std::lock_guard guard(registry_mutex);
  auto& lock = registry[key];
  if (!lock) lock = std::make_shared<MemoryFolderLock>(broken_lock_text("memory folder"));
  return lock;
}

}  // namespace zarvo
