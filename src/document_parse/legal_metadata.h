// Guessing the legal facts of a document (type, jurisdiction, authority,
// weight, dates, superseded) from its title, path, type and first text, by
// fixed keyword lists and a few patterns. Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document_parse/legal_metadata_record.h"

namespace zarvo {

// `title` is the file name without extension, `source_type` the lower-cased
// extension, `text` the document's first blocks joined with "\n".
LegalMetadata extract_legal_metadata(const std::optional<std::string>& title, std::string_view relative_path,
                                     std::string_view source_type, std::string_view text);

}  // namespace zarvo
