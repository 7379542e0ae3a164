// DocumentKnowledgeSourceRecord: a document folder registered as a source of
// the knowledge base, with its indexing state, as the store keeps it. The
// forgiving reader of the knowledge folder's list file is separate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct DocumentKnowledgeSourceRecord {
  std::string id;
  std::string kind;
  std::string name;
  std::string root_path;
  bool locked = false;
  bool indexing = false;
  std::optional<std::string> index_error;
  int64_t file_count = 0;
  std::vector<std::string> sample_files;
  std::string created_at;
  std::string updated_at;

  bool operator==(const DocumentKnowledgeSourceRecord&) const = default;

  static constexpr std::string_view record_name = "DocumentKnowledgeSourceRecord";
  template <class Self = DocumentKnowledgeSourceRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("kind", &Self::kind),
        field("name", &Self::name),
        field("rootPath", &Self::root_path),
        field("locked", &Self::locked),
        field("indexing", &Self::indexing),
        field("indexError", &Self::index_error),
        field("fileCount", &Self::file_count),
        field("sampleFiles", &Self::sample_files),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<DocumentKnowledgeSourceRecord>;

}  // namespace zarvo
