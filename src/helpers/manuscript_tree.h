// The manuscripts tree that the manuscripts list and the plugins show: each
// folder, Markdown file and manuscript package with its title, draft type,
// status, time stamp and one-line summary, read from disk on every call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/file_node_record.h"
#include "json/json_write.h"

namespace zarvo {

// The nodes of `folder`, sorted by name bytes; `relative paths` are taken
// against `root`, a real path opened from "/" with no link on the way. Never
// fails: what cannot be read is left out.
std::vector<FileNode> build_manuscript_tree(const std::filesystem::path& root, const std::filesystem::path& folder,
                                            int depth);
// The nodes of the manuscripts root held open (`root`, a folder descriptor).
std::vector<FileNode> build_manuscript_tree(int root);
FileNode build_markdown_file_node(const std::filesystem::path& file, std::string_view name,
                                  std::string_view relative_path);
// One line of at most 72 characters.
std::string summarize_markdown_text(std::string_view text);
// The first 8,192 bytes as text (invalid UTF-8 replaced); empty on failure.
std::string read_text_head(const std::filesystem::path& path);
// A JSON integer in the signed 64-bit range, or a text holding one.
std::optional<int64_t> json_integer_value(const Json* value);
// The front-matter block of a Markdown head as a JSON object (empty when none).
Json front_matter_fields(std::string_view head);

}  // namespace zarvo
