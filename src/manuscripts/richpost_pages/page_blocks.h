// A rich post's Markdown cut into page blocks (headings, paragraphs, page
// breaks), each with an id that survives edits: the new blocks are aligned
// with those stored in the package's "content-map.json" and take their ids.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct PageBlock {
  std::string id;
  std::string slot;
  std::string type;
  std::string text;
  std::optional<uint8_t> level;
  uint64_t order = 0;
  uint64_t char_count = 0;
};

// A non-blank line of a split's text met with no paragraph lines pending:
// where it begins, how many blocks stood before it, and how many blank lines
// came just before it.
struct MarkdownBlockStart {
  size_t offset = 0;
  size_t blocks_before = 0;
  int blank_lines_before = 0;
};
// What a split cut its blocks from (the text, front matter aside) and where
// blocks began in it: the next split of a text that begins the same way cuts
// only from the last such line both texts share.
// With it, the content map's text written from those blocks and where each
// block's entry ends in it: a split that keeps blocks from the last one hands
// on how many it kept and that text, so that the map's next text takes their
// entries from it.
struct MarkdownSplitTrace {
  std::string body;
  std::vector<MarkdownBlockStart> starts;
  size_t kept_blocks = 0;
  std::string map_text;
  std::vector<size_t> map_block_ends;
};

// Blocks by id, pointing into the list they were indexed from; of blocks
// sharing an id, the last.
using PageBlockIndex = std::unordered_map<std::string_view, const PageBlock*>;
PageBlockIndex index_page_blocks(const std::vector<PageBlock>& blocks, bool with_page_breaks = true);

// A heading line: one to six "#" and a non-blank rest (no blank needed).
std::optional<std::pair<int, std::string>> parse_markdown_heading(std::string_view line);
// `trace`, when given, gets what the split cut the blocks from, for
// remember_written_content_map.
std::vector<PageBlock> split_markdown_blocks(const std::filesystem::path& content_map_path, std::string_view markdown,
                                             MarkdownSplitTrace* trace = nullptr);

std::optional<PageBlock> read_stored_page_block(const Json& entry, size_t position);
std::string normalize_block_text(std::string_view text);
std::string block_id_prefix(std::string_view type, std::optional<uint8_t> level);
std::string next_block_id(const std::string& prefix, std::map<std::string, uint64_t>& counters,
                          std::set<std::string>& used);
// The stored form of "content-map.json" entries.
Json page_block_to_value(const PageBlock& block);
// The text of "content-map.json" for these blocks, byte for byte the pretty
// text of the map value (blocks, entry, generatedAt, packageKind "post",
// title, version 1), written without building it. With the trace of the
// split that cut the blocks, the entries of the blocks it kept are taken
// from the map's last text, and the trace gets where each entry ends.
std::string content_map_text(const std::vector<PageBlock>& blocks, std::string_view entry, int64_t generated_at,
                             std::string_view title, MarkdownSplitTrace* trace = nullptr);
// After "content-map.json" was written with these blocks: the next split
// of the same file takes them as the stored blocks instead of reading the
// file again, while its size and modification time stay as they are now.
// With the trace of the split that cut them, that split cuts only the text
// after what both texts begin with.
void remember_written_content_map(const std::filesystem::path& content_map_path, std::vector<PageBlock> blocks,
                                  std::optional<MarkdownSplitTrace> trace = std::nullopt);
// The same for a caller that hands the blocks over once it is done with
// them, with the file's size and time taken just after the write (none: the
// file was not there as a regular file).
struct ContentMapStamp {
  std::uintmax_t size = 0;
  int64_t modified_ns = 0;  // the modification time, in nanoseconds
};
std::optional<ContentMapStamp> content_map_stamp(const std::filesystem::path& content_map_path);
void remember_written_content_map(const std::filesystem::path& content_map_path,
                                  const std::optional<ContentMapStamp>& stamp, std::vector<PageBlock> blocks,
                                  std::optional<MarkdownSplitTrace> trace);

}  // namespace zarvo
