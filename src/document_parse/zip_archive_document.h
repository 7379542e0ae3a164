// A ZIP archive of documents read as one document: its text, HTML, e-mail,
// Word and PowerPoint entries, each section marked with its entry.
#pragma once

#include <filesystem>
#include <string>

#include "document_parse/parsed_section.h"

namespace zarvo {

// At most this many entries contribute sections.
inline constexpr size_t kZipContributingEntries = 32;
// An entry holding more than this is passed over.
inline constexpr uint64_t kZipEntryLimit = uint64_t{4} << 20;

SectionsResult parse_zip_archive(const std::filesystem::path& path);
// The "zip-html" section of an entry whose markup is already removed.
ParsedSection html_entry_section(const std::string& entry_name, std::string text);

}  // namespace zarvo
