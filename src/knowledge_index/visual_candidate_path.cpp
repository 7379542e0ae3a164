// The extension tests of the file indexer.
#include "knowledge_index/visual_candidate_path.h"

#include <string_view>

#include "document_parse/text_forms.h"
#include "helpers/text_basics.h"

namespace zarvo {
namespace {

bool is_image_extension(std::string_view ext) {
  for (std::string_view image : {"png", "jpg", "tif", "bmp", "jpeg", "tiff", "heic", "webp"})
    if (ext == image) return true;
  return false;
}

}  // namespace

std::optional<std::string> lower_file_extension(const std::filesystem::path& path) {
  auto ext = file_extension_text(path);
  if (!ext) return std::nullopt;
  return text_ascii_lower(*ext);
}

bool is_visual_candidate_path(const std::filesystem::path& path) {
  auto ext = lower_file_extension(path);
  return ext && (*ext == "pdf" || is_image_extension(*ext));
}

uint64_t source_file_size_limit(const std::filesystem::path& path) {
  auto ext = lower_file_extension(path);
  if (!ext) return kOtherFileSizeLimit;
  if (*ext == "pdf") return kPdfSizeLimit;
  if (is_image_extension(*ext)) return kImageSizeLimit;
  return kOtherFileSizeLimit;
}

}  // namespace zarvo
