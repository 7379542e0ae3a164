// Spreadsheet workbooks (xlsx): one section per sheet, rows as lines and
// cells joined by tabs, read sparse from the stored rows and cells.
#pragma once

#include <filesystem>
#include <string>

#include "document_parse/parsed_section.h"

namespace zarvo {

// One workbook's text stops growing at this size.
inline constexpr size_t kWorkbookTextLimit = size_t{64} << 20;

SectionsResult parse_xlsx_file(const std::filesystem::path& path);

// A number cell's text: shortest round-trip decimal, no exponent, no
// fraction for whole values (2.0 gives "2").
std::string spreadsheet_number_text(double value);

}  // namespace zarvo
