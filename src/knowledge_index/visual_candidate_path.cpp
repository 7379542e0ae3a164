// The visual candidate files of the knowledge index.
#include "knowledge_index/visual_candidate_path.h"

#include <array>
#include <string_view>

#include "helpers/text_basics.h"

namespace zarvo {

bool is_visual_candidate_path(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (ext.size() < 2 || !is_valid_utf8(ext)) return false;
  std::string lower = text_ascii_lower(std::string_view(ext).substr(1));
  static constexpr std::array<std::string_view, 9> kVisual = {"pdf", "png", "jpg", "jpeg", "tif",
                                                              "tiff", "bmp", "heic", "webp"};
  for (std::string_view v : kVisual)
    if (lower == v) return true;
  return false;
}

}  // namespace zarvo
