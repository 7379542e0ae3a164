// A private temporary folder, made and removed.
#include "helpers/private_scratch.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace zarvo {

PrivateScratch::PrivateScratch(std::string_view label) {
  std::error_code ec;
  std::string pattern =
      (std::filesystem::temp_directory_path(ec) / ("zarvo-" + std::string(label) + "-XXXXXX")).string();
  if (!ec && ::mkdtemp(pattern.data())) path_ = pattern;
}

PrivateScratch::~PrivateScratch() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace zarvo
