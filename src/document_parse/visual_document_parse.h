// PDF files and images: their visual parse through the vision model.
#pragma once

#include <filesystem>
#include <string>

#include "document_parse/parsed_section.h"
#include "knowledge_index/visual_index_settings_record.h"

namespace zarvo {

// A PDF: its text layer, else its pages described by the vision model.
Result<DocumentParseOutput> parse_pdf_visual(const std::string& source_id, const std::string& relative_path,
                                             const std::filesystem::path& path, const VisualIndexSettings& settings);
// One image described by the vision model.
Result<DocumentParseOutput> parse_image_visual(const std::string& source_id, const std::string& relative_path,
                                               const std::filesystem::path& path, const std::string& extension,
                                               const VisualIndexSettings& settings);

}  // namespace zarvo
