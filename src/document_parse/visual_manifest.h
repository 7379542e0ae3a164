// The visual semantic manifest ("zarvo.visual_manifest.v1"): source units of
// images and PDF pages, the manifest built from a model answer or from the
// unit's metadata alone, and its retrieval projections as sections.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document_parse/document_file.h"
#include "document_parse/parsed_section.h"
#include "document_parse/visual_source_unit_record.h"

namespace zarvo {

inline constexpr const char* kVisualManifestSchema = "zarvo.visual_manifest.v1";
inline constexpr const char* kDefaultVisualPromptVersion = "visual-manifest-v2-zh";

VisualSourceUnit build_image_source_unit(const std::string& source_id, const std::string& relative_path,
                                         const DocumentFile& image);
// `pdf_hash` is the PDF's SHA-256, taken once per parse (none: unreadable).
VisualSourceUnit build_pdf_page_source_unit(const std::string& source_id, const std::string& relative_path,
                                            const std::filesystem::path& pdf_path,
                                            const std::optional<std::string>& pdf_hash,
                                            const std::filesystem::path& page_image, uint64_t page_number,
                                            uint64_t page_count);
std::optional<std::string> file_sha256_hex(const std::filesystem::path& path);

Json visual_source_unit_to_json(const VisualSourceUnit& unit);
std::string write_visual_source_unit_json(const VisualSourceUnit& unit);

Json build_visual_manifest(Json answer, const VisualSourceUnit& unit);
Json metadata_only_visual_manifest(const VisualSourceUnit& unit, const std::optional<std::string>& model,
                                   const std::string& prompt_version, const std::optional<std::string>& warning);
std::optional<std::vector<ParsedSection>> visual_manifest_sections(const Json& manifest, std::optional<int64_t> page);

}  // namespace zarvo
