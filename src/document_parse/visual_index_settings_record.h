// The visual indexing and document parser settings, as the parse reads
// them: plain values with their defaults. They are read fresh from the
// settings on every use (load_visual_index_settings, load_parser_settings).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zarvo {

struct VisualIndexSettings {
  std::string prompt_version = "visual-manifest-v2-zh";
  std::optional<std::string> endpoint;
  std::optional<std::string> api_key;
  std::optional<std::string> model;
  uint64_t timeout_seconds = 90;
  uint64_t pdf_max_pages = 12;
  uint64_t concurrency = 1;
  uint32_t max_image_edge = 1536;
  uint32_t pdf_render_dpi = 144;
  bool enabled = true;
  bool skip_small_images = true;
};

struct DocumentParserSettings {
  std::optional<std::string> docling_endpoint;
  std::optional<std::string> tika_endpoint;
  std::optional<std::string> unstructured_endpoint;
  std::optional<std::string> api_key;
  uint64_t timeout_seconds = 90;
};

}  // namespace zarvo
