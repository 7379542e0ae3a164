// The process-wide table behind lock_file_path.
#include "app_state/file_lock_table.h"

#include <map>
#include <memory>

namespace zarvo {

std::unique_lock<std::mutex> lock_file_path(const std::filesystem::path& path) {
  // Never destroyed: the store writer may still hold a lock while the
  // process ends.
  static auto* table_lock = new std::mutex;
  static auto* table = new std::map<std::filesystem::path, std::unique_ptr<std::mutex>>;
  std::mutex* lock = nullptr;
  {
    std::lock_guard<std::mutex> guard(*table_lock);
    auto& slot = (*table)[path.lexically_normal()];
    if (!slot) slot = std::make_unique<std::mutex>();
    lock = slot.get();
  }
  return std::unique_lock<std::mutex>(*lock);
}

}  // namespace zarvo
