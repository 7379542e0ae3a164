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

}  // namespace zarvo
