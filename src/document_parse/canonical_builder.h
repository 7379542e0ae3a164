// One file of a document source into its CanonicalDocument: offered to the
// configured parsing services (docling, tika, unstructured) unless it is an
// image or PDF, else read by the built-in parsers; then cut into blocks,
// summarised, given its legal metadata and the parser identity.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document_parse/canonical_document_record.h"
#include "document_parse/document_file.h"
#include "document_parse/parsed_section.h"
#include "file_refs/opened_files.h"
#include "document_parse/visual_index_settings_record.h"

namespace zarvo {

// Reply bodies of a parsing service past this size fail the attempt.
inline constexpr uint64_t kParserReplyLimit = uint64_t{64} << 20;

// Failed (the built-in parse's error), none (nothing to index) or the document.
// `file` is the path the document is known by (its records, title and type);
// what is read, by the parsers and for the parsing services, is `opened`, the
// file the caller opened and judged, never `file` by its name again. A
// PDF's `text_layer`, when given, was read from `opened` already.
Result<std::optional<CanonicalDocument>> build_canonical_document(
    const std::string& source_id, const std::filesystem::path& root, const std::filesystem::path& file,
    const OpenedFile& opened, const VisualIndexSettings& visual_settings, const DocumentParserSettings& parser_settings,
    PdfTextLayer* text_layer = nullptr);

// Blocks of at most 24 lines and 1598 characters (a longer single line
// stays whole); blank lines separate blocks.
std::vector<CanonicalBlock> cut_section_into_blocks(const ParsedSection& section);
// "multilingual", "en", "zh" or none from the blocks' languages.
std::optional<std::string> document_language_of_blocks(const std::vector<CanonicalBlock>& blocks);
// The sections of one parsing service's JSON answer (blocks, pages, text).
std::vector<ParsedSection> sections_from_parser_answer(const Json& answer, const std::string& provider,
                                                       bool fallback_used);
// The file's path below `root` with "/" separators (the whole path when it
// is not below it).
std::string relative_path_text(const std::filesystem::path& root, const std::filesystem::path& file);

}  // namespace zarvo
