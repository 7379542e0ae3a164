// The entry of the built-in document parsers: a parser chosen by the file's
// lower-cased extension.
#pragma once

#include <filesystem>
#include <string>

#include "document_parse/document_file.h"
#include "document_parse/parsed_section.h"
#include "document_parse/visual_index_settings_record.h"

namespace zarvo {

// `relative_path` (with "/" separators) and `source_id` go only to the PDF
// and image parsers; `extension` is ASCII lower-cased, empty when none. Every
// parser reads `file.read`.
Result<DocumentParseOutput> parse_document_by_type(const std::string& source_id, const std::string& relative_path,
                                                   const DocumentFile& file, const std::string& extension,
                                                   const VisualIndexSettings& settings);

}  // namespace zarvo
