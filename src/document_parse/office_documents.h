// Word (docx) and PowerPoint (pptx) text: the XML parts that hold the
// visible text, read as text with their tags dropped (no XML parsing).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "document_parse/parsed_section.h"
#include "document_parse/zip_reader.h"

namespace zarvo {

SectionsResult parse_docx_file(const std::filesystem::path& path);
SectionsResult parse_pptx_file(const std::filesystem::path& path);
// A document held in memory, from the archive entry `entry_name` of `outer`,
// whose inflate limit it shares.
SectionsResult parse_docx_bytes(const std::string& entry_name, std::string bytes, const ZipArchive& outer);
SectionsResult parse_pptx_bytes(const std::string& entry_name, std::string bytes, const ZipArchive& outer);
// Names of the archive's slide parts ("ppt/slides/slide*.xml"), unsorted.
std::vector<std::string> pptx_slide_entry_names(const ZipArchive& archive);

// An XML part of an Office document as UTF-8 text, at most kOfficePartLimit.
Result<std::string> read_office_part(ZipArchive& archive, uint64_t index);

}  // namespace zarvo
