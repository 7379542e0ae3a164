// The front end's derived data kept in the store: the embedding of a
// manuscript file and the similarity ranking of knowledge for a manuscript.
// The hashes and the knowledge version are stored as given, never computed.
#pragma once

#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// A number of `embedding` that is not finite is written as null in its place;
// such a null reads back as NaN, so a saved store always loads again.
struct EmbeddingCacheRecord {
  std::string file_path;
  std::string content_hash;
  std::vector<double> embedding;
  std::string updated_at;

  bool operator==(const EmbeddingCacheRecord&) const = default;

  static constexpr std::string_view record_name = "EmbeddingCacheRecord";
  template <class Self = EmbeddingCacheRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("filePath", &Self::file_path),
        field("contentHash", &Self::content_hash),
        field("embedding", &Self::embedding, kNullAsNan),
        field("updatedAt", &Self::updated_at),
    };
  }
};

struct SimilarityCacheRecord {
  std::string manuscript_id;
  std::string content_hash;
  std::string knowledge_version;
  std::vector<std::string> sorted_ids;
  std::string updated_at;

  bool operator==(const SimilarityCacheRecord&) const = default;

  static constexpr std::string_view record_name = "SimilarityCacheRecord";
  template <class Self = SimilarityCacheRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("manuscriptId", &Self::manuscript_id),
        field("contentHash", &Self::content_hash),
        field("knowledgeVersion", &Self::knowledge_version),
        field("sortedIds", &Self::sorted_ids),
        field("updatedAt", &Self::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<EmbeddingCacheRecord>;
extern template struct Codec<SimilarityCacheRecord>;

}  // namespace zarvo
