// Real-path containment.
#include "helpers/path_containment.h"

#include <system_error>

namespace zarvo {

namespace fs = std::filesystem;

bool lies_strictly_inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  fs::path real_folder = fs::weakly_canonical(folder, ec);
  if (ec || real_folder.empty()) return false;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec || real.empty()) return false;
  fs::path inner = real.lexically_relative(real_folder);
  return !inner.empty() && inner != "." && *inner.begin() != "..";
}

bool real_path_lies_within(const fs::path& inner, const fs::path& outer) {
  const std::string& a = inner.native();
  const std::string& b = outer.native();
  if (b.empty() || a.size() < b.size() || a.compare(0, b.size(), b) != 0) return false;
  return a.size() == b.size() || b == "/" || a[b.size()] == '/';
}

bool lies_in_kernel_views(const fs::path& real) {
  for (const char* view : kKernelViewFolders)
    if (real_path_lies_within(real, view)) return true;
  return false;
}

}  // namespace zarvo
