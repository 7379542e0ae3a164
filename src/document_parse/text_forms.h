// The text functions every document parser shares: language detection,
// markup removal, MIME types by extension, the text of a parser-service
// block, and whole-file text sections.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_parse/document_file.h"
#include "document_parse/parsed_section.h"

namespace zarvo {

// "zh", "en" or "multilingual" by counting CJK ideographs and ASCII letters;
// none when the text has neither.
std::optional<std::string> detect_text_language(std::string_view text);
// Drops every "<...>" tag, each ">" becomes one space; nothing else changes
// (no entity decoding, no whitespace folding).
std::string strip_markup_tags(std::string_view text);
// MIME type by the path's extension; "application/octet-stream" otherwise.
std::string mime_type_of_path(const std::filesystem::path& path);
// The first string among "text", "content", "markdown", "body".
std::optional<std::string> json_block_text(const Json& value);

// The file's extension (text after the last "." of its name; a name whose
// only "." is its first character has none), or none when absent or not
// valid UTF-8. Letter case as written.
std::optional<std::string> file_extension_text(const std::filesystem::path& path);

// A section with the fields every plain text parser sets.
ParsedSection text_section(std::string text, std::string strategy, std::string block_type,
                           std::vector<std::string> section_path, std::optional<int64_t> page);

// The whole file as one section; no sections when it is not UTF-8.
SectionsResult parse_text_file(const std::filesystem::path& path, const std::string& strategy,
                               const std::vector<std::string>& section_path);
// CSV and TSV: the whole text as one section named after the extension of
// the name the file is shown by, as written ("csv" when it has none); the
// bytes come from the name it is read through.
SectionsResult parse_delimited_text_file(const DocumentFile& file);

}  // namespace zarvo
