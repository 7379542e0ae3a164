// Stored path texts are used as they were stored.
#include "helpers/stored_path.h"

#include <string>

namespace zarvo {

std::filesystem::path resolve_stored_path(std::string_view stored) {
  return std::filesystem::path(std::string(stored));
}

}  // namespace zarvo
