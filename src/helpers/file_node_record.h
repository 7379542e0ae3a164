// FileNode: one item of the manuscripts tree as the manuscripts list shows it
// (a folder, a Markdown file or a manuscript package).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct FileNode {
  std::string name;
  // Relative to the manuscripts root, "/" between parts.
  std::string path;
  bool is_directory = false;
  // Only folders have children.
  std::optional<std::vector<FileNode>> children;
  std::optional<std::string> status;
  std::optional<std::string> title;
  std::optional<std::string> draft_type;
  std::optional<int64_t> updated_at;
  std::optional<std::string> summary;
  std::optional<std::string> richpost_preview_file;
  std::optional<std::string> richpost_preview_file_url;
  std::optional<int64_t> richpost_preview_updated_at;
  std::optional<std::string> richpost_preview_page_file;
  std::optional<std::string> richpost_preview_page_file_url;
  std::optional<int64_t> richpost_preview_page_updated_at;

  bool operator==(const FileNode&) const = default;

  static constexpr std::string_view record_name = "FileNode";
  static constexpr auto record_fields() {
    return std::tuple{
        field("name", &FileNode::name),
        field("path", &FileNode::path),
        field("isDirectory", &FileNode::is_directory),
        field("children", &FileNode::children, kOmitUnset),
        field("status", &FileNode::status, kOmitUnset),
        field("title", &FileNode::title, kOmitUnset),
        field("draftType", &FileNode::draft_type, kOmitUnset),
        field("updatedAt", &FileNode::updated_at, kOmitUnset),
        field("summary", &FileNode::summary, kOmitUnset),
        field("richpostPreviewFile", &FileNode::richpost_preview_file, kOmitUnset),
        field("richpostPreviewFileUrl", &FileNode::richpost_preview_file_url, kOmitUnset),
        field("richpostPreviewUpdatedAt", &FileNode::richpost_preview_updated_at, kOmitUnset),
        field("richpostPreviewPageFile", &FileNode::richpost_preview_page_file, kOmitUnset),
        field("richpostPreviewPageFileUrl", &FileNode::richpost_preview_page_file_url, kOmitUnset),
        field("richpostPreviewPageUpdatedAt", &FileNode::richpost_preview_page_updated_at, kOmitUnset),
    };
  }
};

}  // namespace zarvo
