// Telling software-only rendering from a usable GPU.
#include "shell/render_choice.h"

#include <string_view>

namespace zarvo {

bool rendering_is_software_only(const std::filesystem::path& dri_folder, const char* libgl_always_software) {
  std::string_view forced = libgl_always_software ? libgl_always_software : "";
  if (!forced.empty() && forced != "0") return true;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return false;
  }
  return true;
}

}  // namespace zarvo
