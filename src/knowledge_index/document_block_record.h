// One row of the document block table, whole (`DocumentBlockRecord`) and in
// the block search's form (`DocumentBlockCandidate`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zarvo {

struct DocumentBlockRecord {
  std::string block_id;
  std::string document_id;
  std::string source_id;
  std::string source_name;
  std::string root_path;
  std::string absolute_path;
  std::string relative_path;
  std::optional<std::string> file_extension;
  std::optional<std::string> title;
  std::optional<std::string> language;
  std::string content_origin = "native";
  std::optional<double> ocr_confidence;
  std::optional<std::string> visual_unit_id;
  std::optional<std::string> source_document_id;
  std::string evidence_refs_json = "[]";
  std::optional<std::string> jurisdiction;
  std::optional<std::string> authority;
  std::optional<int64_t> authority_level;
  std::optional<std::string> effective_date;
  std::optional<std::string> expiry_date;
  std::optional<std::string> document_type;
  bool is_superseded = false;
  std::optional<int64_t> page;
  std::string block_type;
  std::string section_path_json = "[]";
  int64_t block_index = 0;
  int64_t line_start = 0;
  int64_t line_end = 0;
  std::string text;
  std::string normalized_text;
  std::string semantic_vector_json = "[]";
  std::string updated_at;
};

struct DocumentBlockCandidate {
  std::string block_id;
  std::string document_id;
  std::string source_id;
  std::string source_name;
  std::string root_path;
  std::string absolute_path;
  std::string path;
  std::optional<std::string> file_extension;
  std::optional<std::string> title;
  std::optional<std::string> language;
  std::string content_origin = "native";
  std::optional<double> ocr_confidence;
  std::optional<std::string> visual_unit_id;
  std::optional<std::string> source_document_id;
  std::string evidence_refs_json = "[]";
  std::optional<std::string> jurisdiction;
  std::optional<std::string> authority;
  std::optional<int64_t> authority_level;
  std::optional<std::string> effective_date;
  std::optional<std::string> expiry_date;
  std::optional<std::string> document_type;
  bool is_superseded = false;
  std::optional<int64_t> page;
  std::string block_type;
  std::string section_path_json = "[]";
  int64_t block_index = 0;
  int64_t line_start = 0;
  int64_t line_end = 0;
  std::string text;
  std::string semantic_vector_json = "[]";
  double lexical_score = 0.0;
  double bm25_score = 0.0;
};

}  // namespace zarvo
