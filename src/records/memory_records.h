// Long-term memories and the history of their changes, as the store and the
// memory folder keep them. All their times are integer milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// One long-term memory. By position, `entities` to `confidence` may be left
// off the end of an array, but `createdAt` and every later member need their
// place (null standing for unset), so an array is read only at full length.
struct UserMemoryRecord {
  std::string id;
  std::string content;
  std::string type;
  std::vector<std::string> tags;
  std::vector<std::string> entities;
  std::optional<std::string> scope;
  std::optional<std::string> space_id;
  std::optional<std::string> project_id;
  std::optional<std::string> session_id;
  std::optional<Json> source;
  std::optional<double> confidence;
  int64_t created_at = 0;
  std::optional<int64_t> updated_at;
  std::optional<int64_t> last_accessed;
  std::optional<std::string> status;
  std::optional<int64_t> archived_at;
  std::optional<std::string> archive_reason;
  std::optional<std::string> origin_id;
  std::optional<std::string> canonical_key;
  std::optional<int64_t> revision;
  std::optional<int64_t> last_conflict_at;

  bool operator==(const UserMemoryRecord&) const = default;

  static constexpr std::string_view record_name = "UserMemoryRecord";
  template <class Self = UserMemoryRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("content", &Self::content),
        field("type", &Self::type),
        field("tags", &Self::tags),
        field("entities", &Self::entities, kDefault),
        field("scope", &Self::scope, kDefault),
        field("spaceId", &Self::space_id, kDefault),
        field("projectId", &Self::project_id, kDefault),
        field("sessionId", &Self::session_id, kDefault),
        field("source", &Self::source, kDefault),
        field("confidence", &Self::confidence, kDefault),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("lastAccessed", &Self::last_accessed),
        field("status", &Self::status),
        field("archivedAt", &Self::archived_at),
        field("archiveReason", &Self::archive_reason),
        field("originId", &Self::origin_id),
        field("canonicalKey", &Self::canonical_key),
        field("revision", &Self::revision),
        field("lastConflictAt", &Self::last_conflict_at),
    };
  }
};

// One change in the history of a memory ("create", "update", "archive",
// "delete"); `before` and `after` hold the memory's value form.
struct MemoryHistoryRecord {
  std::string id;
  std::string memory_id;
  std::string origin_id;
  std::string action;
  std::optional<std::string> reason;
  int64_t timestamp = 0;
  std::optional<Json> before;
  std::optional<Json> after;
  std::optional<std::string> archived_memory_id;

  bool operator==(const MemoryHistoryRecord&) const = default;

  static constexpr std::string_view record_name = "MemoryHistoryRecord";
  template <class Self = MemoryHistoryRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("memoryId", &Self::memory_id),
        field("originId", &Self::origin_id),
        field("action", &Self::action),
        field("reason", &Self::reason),
        field("timestamp", &Self::timestamp),
        field("before", &Self::before),
        field("after", &Self::after),
        field("archivedMemoryId", &Self::archived_memory_id),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<UserMemoryRecord>;
extern template struct Codec<MemoryHistoryRecord>;

}  // namespace zarvo
