// The intermediate form every document parser produces: sections of text
// with their place in the document, which the canonical document builder
// cuts into blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct ParsedSection {
  std::optional<int64_t> page;
  std::optional<double> ocr_confidence;
  std::string strategy;
  std::string block_type;
  std::vector<std::string> section_path;
  std::string text;
  std::string content_origin = "native";
  std::optional<std::string> language;
  std::optional<std::string> attachment_path;
  bool fallback_used = false;
};

// Sections of one file; none when the file yields no text the parsers read.
using SectionsResult = Result<std::optional<std::vector<ParsedSection>>>;

struct DocumentParseOutput {
  std::optional<std::vector<ParsedSection>> sections;
  std::optional<Json> visual_manifest;
};

}  // namespace zarvo
