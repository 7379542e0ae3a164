// Request records of the knowledge library's window commands, read from a
// JSON object by member name or from a JSON array by position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

struct KnowledgeListPageRequest {
  std::optional<std::string> cursor;
  std::optional<uint64_t> limit;
  std::optional<std::string> kind;
  std::optional<std::string> query;
  std::optional<std::string> sort;
  std::optional<bool> ready_for_wander_only;

  static constexpr std::string_view record_name = "KnowledgeListPageRequest";
  static constexpr auto record_fields() {
    return std::tuple{
        field("cursor", &KnowledgeListPageRequest::cursor),
        field("limit", &KnowledgeListPageRequest::limit),
        field("kind", &KnowledgeListPageRequest::kind),
        field("query", &KnowledgeListPageRequest::query),
        field("sort", &KnowledgeListPageRequest::sort),
        field("readyForWanderOnly", &KnowledgeListPageRequest::ready_for_wander_only),
    };
  }
};

struct KnowledgeItemDetailRequest {
  std::string item_id;
  std::string kind;

  static constexpr std::string_view record_name = "KnowledgeItemDetailRequest";
  static constexpr auto record_fields() {
    return std::tuple{
        field("itemId", &KnowledgeItemDetailRequest::item_id),
        field("kind", &KnowledgeItemDetailRequest::kind),
    };
  }
};

struct KnowledgeRebuildCatalogRequest {
  std::optional<std::string> mode;
  std::optional<std::string> source_id;
  std::optional<bool> include_visual_index;

  static constexpr std::string_view record_name = "KnowledgeRebuildCatalogRequest";
  static constexpr auto record_fields() {
    return std::tuple{
        field("mode", &KnowledgeRebuildCatalogRequest::mode),
        field("sourceId", &KnowledgeRebuildCatalogRequest::source_id),
        field("includeVisualIndex", &KnowledgeRebuildCatalogRequest::include_visual_index),
    };
  }
};

}  // namespace zarvo
