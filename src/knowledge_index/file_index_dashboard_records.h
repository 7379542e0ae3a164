// The file index dashboard as the front end reads it: the whole index, its
// six lanes (one per stage of indexing) and one record per scope (the
// workspace's notes and videos, each document source, each advisor) with the
// same six lanes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct FileIndexLaneStatus {
  std::string lane;
  std::string label;
  // "done", "pending", "indexing", "partial_failed" or "waiting".
  std::string status;
  int64_t done = 0;
  int64_t total = 0;
  int64_t failed = 0;
  int64_t metadata_only = 0;
  std::optional<std::string> last_updated_at;
  std::optional<std::string> next_retry_at;
  // The visual lane only: why its work stays undone, as the indexer wrote it
  // for a unit kept with its metadata alone ("visual index model is not
  // configured", …), or that text when no visual model is configured and a
  // candidate has no unit yet. Left out when there is none.
  std::optional<std::string> reason;

  static constexpr std::string_view record_name = "FileIndexLaneStatus";
  template <class Self = FileIndexLaneStatus>
  static constexpr auto record_fields() {
    return std::tuple{field("lane", &Self::lane),
                      field("label", &Self::label),
                      field("status", &Self::status),
                      field("done", &Self::done),
                      field("total", &Self::total),
                      field("failed", &Self::failed),
                      field("metadataOnly", &Self::metadata_only),
                      field("lastUpdatedAt", &Self::last_updated_at),
                      field("nextRetryAt", &Self::next_retry_at),
                      field("reason", &Self::reason, kOmitUnset)};
  }
};

struct FileIndexScopeStatus {
  // "workspace", a document source's item id, or "advisor:" and the advisor's id.
  std::string scope_id;
  std::string name;
  // "workspace", "document_source" or "advisor".
  std::string scope_type;
  std::optional<std::string> owner_id;
  std::optional<std::string> owner_name;
  int64_t file_count = 0;
  // "partial_failed", "indexing", "pending" or "done".
  std::string status;
  int64_t failed_count = 0;
  std::vector<FileIndexLaneStatus> lanes;
  // A document source some of whose files were not read for want of the
  // content tools' sandbox: a short note saying so. Left out otherwise.
  std::optional<std::string> partly_read;

  static constexpr std::string_view record_name = "FileIndexScopeStatus";
  template <class Self = FileIndexScopeStatus>
  static constexpr auto record_fields() {
    return std::tuple{field("scopeId", &Self::scope_id),     field("name", &Self::name),
                      field("scopeType", &Self::scope_type), field("ownerId", &Self::owner_id),
                      field("ownerName", &Self::owner_name), field("fileCount", &Self::file_count),
                      field("status", &Self::status),        field("failedCount", &Self::failed_count),
                      field("lanes", &Self::lanes),          field("partlyRead", &Self::partly_read, kOmitUnset)};
  }
};

struct FileIndexOverall {
  // "indexing", "partial_failed", "pending" or "idle".
  std::string status;
  int64_t indexed_files = 0;
  int64_t total_files = 0;
  int64_t failed_files = 0;
  std::optional<std::string> last_indexed_at;

  static constexpr std::string_view record_name = "FileIndexOverall";
  template <class Self = FileIndexOverall>
  static constexpr auto record_fields() {
    return std::tuple{field("status", &Self::status), field("indexedFiles", &Self::indexed_files),
                      field("totalFiles", &Self::total_files), field("failedFiles", &Self::failed_files),
                      field("lastIndexedAt", &Self::last_indexed_at)};
  }
};

struct FileIndexDashboard {
  FileIndexOverall overall;
  std::vector<FileIndexLaneStatus> lanes;
  std::vector<FileIndexScopeStatus> scopes;

  static constexpr std::string_view record_name = "FileIndexDashboard";
  template <class Self = FileIndexDashboard>
  static constexpr auto record_fields() {
    return std::tuple{field("overall", &Self::overall), field("lanes", &Self::lanes), field("scopes", &Self::scopes)};
  }
};

}  // namespace zarvo
