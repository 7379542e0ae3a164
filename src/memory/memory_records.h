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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &UserMemoryRecord::id),
        field("content", &UserMemoryRecord::content),
        field("type", &UserMemoryRecord::type),
        field("tags", &UserMemoryRecord::tags),
        field("entities", &UserMemoryRecord::entities, kDefault),
        field("scope", &UserMemoryRecord::scope, kDefault),
        field("spaceId", &UserMemoryRecord::space_id, kDefault),
        field("projectId", &UserMemoryRecord::project_id, kDefault),
        field("sessionId", &UserMemoryRecord::session_id, kDefault),
        field("source", &UserMemoryRecord::source, kDefault),
        field("confidence", &UserMemoryRecord::confidence, kDefault),
        field("createdAt", &UserMemoryRecord::created_at),
        field("updatedAt", &UserMemoryRecord::updated_at),
        field("lastAccessed", &UserMemoryRecord::last_accessed),
        field("status", &UserMemoryRecord::status),
        field("archivedAt", &UserMemoryRecord::archived_at),
        field("archiveReason", &UserMemoryRecord::archive_reason),
        field("originId", &UserMemoryRecord::origin_id),
        field("canonicalKey", &UserMemoryRecord::canonical_key),
        field("revision", &UserMemoryRecord::revision),
        field("lastConflictAt", &UserMemoryRecord::last_conflict_at),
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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &MemoryHistoryRecord::id),
        field("memoryId", &MemoryHistoryRecord::memory_id),
        field("originId", &MemoryHistoryRecord::origin_id),
        field("action", &MemoryHistoryRecord::action),
        field("reason", &MemoryHistoryRecord::reason),
        field("timestamp", &MemoryHistoryRecord::timestamp),
        field("before", &MemoryHistoryRecord::before),
        field("after", &MemoryHistoryRecord::after),
        field("archivedMemoryId", &MemoryHistoryRecord::archived_memory_id),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<UserMemoryRecord>;
extern template struct Codec<MemoryHistoryRecord>;

}  // namespace zarvo
