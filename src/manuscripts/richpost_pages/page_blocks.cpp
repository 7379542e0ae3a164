// Markdown to page blocks with stable ids.
#include "manuscripts/richpost_pages/page_blocks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/richpost_held_folders.h"

namespace zarvo {

namespace {

// The longest-common-subsequence table is held only up to this many cells;
// past it the other two passes still carry the ids over.
constexpr uint64_t kMaxAlignmentCells = uint64_t{16} << 20;

std::string block_match_key(const PageBlock& block) {
  return block.type + "|" + std::to_string(block.level ? *block.level : 0) + "|" + normalize_block_text(block.text);
}

// The two blocks' match keys compared, without building them.
bool blocks_match(const PageBlock& a, const PageBlock& b) {
  if (a.type != b.type || (a.level ? *a.level : 0) != (b.level ? *b.level : 0)) return false;
  return a.text == b.text || normalize_block_text(a.text) == normalize_block_text(b.text);
}

void flush_paragraph_lines(std::vector<std::string_view>& pending, std::vector<PageBlock>& out) {
  std::string text;
  for (std::string_view line : pending) {
    std::string_view trimmed = trim_view(line);
    if (trimmed.empty()) continue;
    if (!text.empty()) text += '\n';
    text += trimmed;
  }
  pending.clear();
  if (is_blank(text)) return;
  out.push_back(PageBlock{.type = "paragraph", .text = std::move(text)});
}

// Each line of `body` from `from` (a line start) on, with where it starts:
// split at "\n", a line ended by one losing up to two "\r" before it (a
// "\r\n" pair read as "\n", then a lone "\r" at its end), the last line
// kept only when it is not empty.
template <typename Each>
void for_each_text_line(std::string_view body, size_t from, Each each) {
  size_t start = from;
  while (start < body.size()) {
    const size_t end = body.find('\n', start);
    if (end == std::string_view::npos) {
      each(body.substr(start), start);
      return;
    }
    std::string_view line = body.substr(start, end - start);
    for (int strip = 0; strip < 2 && !line.empty() && line.back() == '\r'; ++strip) line.remove_suffix(1);
    each(line, start);
    start = end + 1;
  }
}

// The blocks of `body` from the line start `from` on, after `blocks` (those
// of the text before it, which left no paragraph lines pending and ended in
// `blank_lines` blank lines). `starts` gets each non-blank line met with no
// paragraph lines pending: where it begins, how many blocks stand before it
// and the blank lines just before it. What is cut from such a line on
// depends only on those and the text from there.
void cut_page_blocks(std::string_view body, size_t from, int blank_lines, std::vector<PageBlock>& blocks,
                     std::vector<MarkdownBlockStart>& starts) {
  std::vector<std::string_view> pending;
  for_each_text_line(body, from, [&](std::string_view line, size_t at) {
    const std::string_view t = trim_view(line);
    if (!t.empty() && pending.empty()) starts.push_back(MarkdownBlockStart{at, blocks.size(), blank_lines});
    if (t == "---" || t == "***" || t == "___") {
      flush_paragraph_lines(pending, blocks);
      blank_lines = 0;
    } else if (!t.empty()) {
      if (auto heading = parse_markdown_heading(t)) {
        flush_paragraph_lines(pending, blocks);
        blocks.push_back(
            PageBlock{.type = "heading", .text = heading->second, .level = static_cast<uint8_t>(heading->first)});
      } else {
        pending.push_back(line);
      }
      blank_lines = 0;
    } else {
      flush_paragraph_lines(pending, blocks);
      ++blank_lines;
      if (blank_lines >= 3) {
        if (blocks.empty() || blocks.back().type != "page-break") {
          blocks.push_back(PageBlock{.type = "page-break"});
          blank_lines = 0;
        }
      }
    }
  });
  flush_paragraph_lines(pending, blocks);
}

bool level_differs(const PageBlock& stored, const PageBlock& fresh) { return stored.level != fresh.level; }

uint64_t id_number(const std::string& id) {
  size_t underscore = id.rfind('_');
  if (underscore == std::string::npos) return 0;
  std::string digits = id.substr(underscore + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  uint64_t value = 0;
  for (char c : digits) {
    if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(c - '0')) / 10) return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// A content map lists a post's blocks with their text: past this it reads as none.
constexpr uint64_t kContentMapBytesAtMost = uint64_t{64} << 20;

uint64_t distance(size_t a, size_t b) { return a > b ? a - b : b - a; }

// The blocks last written into each content map while the app runs, with the
// file's size and modification time just after the write.
struct WrittenContentMap {
  std::uintmax_t size = 0;
  int64_t modified_ns = 0;
  std::vector<PageBlock> blocks;
  std::optional<MarkdownSplitTrace> trace;
};
std::mutex& written_maps_lock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, WrittenContentMap>& written_maps() {
  static std::map<std::string, WrittenContentMap> by_path;
  return by_path;
}

// The kept map's key: the file's real place, so that one package's map is
// one entry whichever name (an opened folder's own name too) reached it.
std::string map_key(const std::filesystem::path& content_map_path) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::weakly_canonical(content_map_path, ec);
  return (ec ? content_map_path : real).string();
}

// The map file's size and modification time, looked at beneath its folder
// held: a link in its place has no stamp.
std::optional<ContentMapStamp> file_stamp(const std::filesystem::path& file) {
  std::optional<struct stat> info = held_entry_at(file);
  if (!info || !S_ISREG(info->st_mode)) return std::nullopt;
  return ContentMapStamp{static_cast<std::uintmax_t>(info->st_size),
                         static_cast<int64_t>(info->st_mtim.tv_sec) * 1'000'000'000 + info->st_mtim.tv_nsec};
}

// The blocks the content map holds: those written last when the file is as
// that write left it (with the trace of the split that cut them, when
// known), else the file's own.
std::vector<PageBlock> stored_page_blocks(const std::filesystem::path& content_map_path,
                                          std::optional<MarkdownSplitTrace>& trace) {
  trace.reset();
  if (auto stamp = file_stamp(content_map_path)) {
    std::lock_guard<std::mutex> hold(written_maps_lock());
    auto found = written_maps().find(map_key(content_map_path));
    if (found != written_maps().end()) {
      WrittenContentMap kept = std::move(found->second);
      written_maps().erase(found);
      if (kept.size == stamp->size && kept.modified_ns == stamp->modified_ns) {
        trace = std::move(kept.trace);
        return std::move(kept.blocks);
      }
    }
  }
  std::vector<PageBlock> stored;
  // Read beneath its folder held: a link in its place holds no blocks.
  Result<std::optional<std::string>> text = read_held_file_at(content_map_path, kContentMapBytesAtMost);
  std::optional<Json> parsed = text.ok() && *text ? parse_json_value(**text) : std::nullopt;
  Json map = parsed ? std::move(*parsed) : Json{{"blocks", Json::array()}};
  if (const Json* list = find_member(map, "blocks"); list && list->is_array()) {
    for (size_t i = 0; i < list->size(); ++i) {
      if (auto block = read_stored_page_block((*list)[i], i)) stored.push_back(std::move(*block));
    }
  }
  return stored;
}

}  // namespace

PageBlockIndex index_page_blocks(const std::vector<PageBlock>& blocks, bool with_page_breaks) {
  PageBlockIndex index;
  index.reserve(blocks.size());
  for (const PageBlock& block : blocks)
    if (with_page_breaks || block.type != "page-break") index[block.id] = &block;
  return index;
}

std::optional<std::pair<int, std::string>> parse_markdown_heading(std::string_view line) {
  std::string_view t = trim_view(line);
  size_t marks = 0;
  while (marks < t.size() && t[marks] == '#') ++marks;
  if (marks < 1 || marks > 6) return std::nullopt;
  std::string rest = trim_text(t.substr(marks));
  if (rest.empty()) return std::nullopt;
  return std::pair<int, std::string>{static_cast<int>(marks), std::move(rest)};
}

std::string normalize_block_text(std::string_view text) {
  std::string out;
  size_t pos = 0;
  bool pending_space = false;
  while (pos < text.size()) {
    size_t len = 0;
    if (is_space_char_at(text, pos, len)) {
      pending_space = !out.empty();
      pos += len;
      continue;
    }
    len = text_char_length_at(text, pos);
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::string block_id_prefix(std::string_view type, std::optional<uint8_t> level) {
  if (type == "page-break") return "pb";
  if (type == "heading") return "h" + std::to_string(level ? *level : 2);
  return "p";
}

std::string next_block_id(const std::string& prefix, std::map<std::string, uint64_t>& counters,
                          std::set<std::string>& used) {
  uint64_t& counter = counters[prefix];
  while (true) {
    ++counter;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%03llu", static_cast<unsigned long long>(counter));
    std::string id = prefix + "_" + digits;
    if (used.insert(id).second) return id;
  }
}

std::optional<PageBlock> read_stored_page_block(const Json& entry, size_t position) {
  const Json* id = find_member(entry, "id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  PageBlock block;
  block.id = trim_text(id->get_ref<const std::string&>());
  block.slot = json_non_empty_string(entry, "slot").value_or(block.id);
  block.type = json_non_empty_string(entry, "type").value_or("paragraph");
  if (const Json* text = find_member(entry, "text"); text && text->is_string()) block.text = text->get<std::string>();
  if (const Json* level = find_member(entry, "level"); level && level->is_number_integer()) {
    if (level->is_number_unsigned() || level->get<int64_t>() >= 0)
      block.level = static_cast<uint8_t>(level->get<uint64_t>() & 0xFF);
  }
  block.order = position;
  if (const Json* order = find_member(entry, "order"); order && order->is_number_integer()) {
    if (order->is_number_unsigned() || order->get<int64_t>() >= 0) block.order = order->get<uint64_t>();
  }
  block.char_count = text_char_count(block.text);
  return block;
}

Json page_block_to_value(const PageBlock& block) {
  return Json{{"charCount", block.char_count},
              {"id", block.id},
              {"level", block.level ? Json(*block.level) : Json(nullptr)},
              {"order", block.order},
              {"slot", block.slot},
              {"text", block.text},
              {"type", block.type}};
}

namespace {

// One member of an object laid out at `depth`, after the one before it.
void open_member(std::string& out, bool first, std::string_view key, int depth) {
  if (!first) out.push_back(',');
  write_json_newline_indent(out, depth + 1);
  write_json_string(out, key);
  out += ": ";
}

}  // namespace

std::optional<ContentMapStamp> content_map_stamp(const std::filesystem::path& content_map_path) {
  return file_stamp(content_map_path);
}

void remember_written_content_map(const std::filesystem::path& content_map_path, std::vector<PageBlock> blocks,
                                  std::optional<MarkdownSplitTrace> trace) {
  remember_written_content_map(content_map_path, content_map_stamp(content_map_path), std::move(blocks),
                               std::move(trace));
}

void remember_written_content_map(const std::filesystem::path& content_map_path,
                                  const std::optional<ContentMapStamp>& stamp, std::vector<PageBlock> blocks,
                                  std::optional<MarkdownSplitTrace> trace) {
  // Only blocks the file reads back as they are: a blank or padded id reads
  // back otherwise, and a slot other than the id is not what a split leaves.
  for (const PageBlock& block : blocks)
    if (block.id.empty() || block.id != trim_text(block.id) || block.slot != block.id || block.type.empty() ||
        block.type != trim_text(block.type))
      return;
  std::lock_guard<std::mutex> hold(written_maps_lock());
  if (!stamp) {
    written_maps().erase(map_key(content_map_path));
    return;
  }
  written_maps()[map_key(content_map_path)] =
      WrittenContentMap{stamp->size, stamp->modified_ns, std::move(blocks), std::move(trace)};
}

std::string content_map_text(const std::vector<PageBlock>& blocks, std::string_view entry, int64_t generated_at,
                             std::string_view title, MarkdownSplitTrace* trace) {
  size_t bytes = 256 + title.size() + entry.size();
  for (const PageBlock& block : blocks) bytes += 160 + block.text.size() + 2 * block.id.size() + block.type.size();
  std::string out;
  out.reserve(bytes + bytes / 8);
  // The entries of the blocks kept, as the last text has them.
  size_t kept = 0;
  std::vector<size_t> ends;
  if (trace != nullptr) {
    kept = std::min(trace->kept_blocks, blocks.size());
    if (kept > trace->map_block_ends.size() || (kept > 0 && trace->map_block_ends[kept - 1] > trace->map_text.size()))
      kept = 0;
    ends.reserve(blocks.size());
    if (kept > 0) {
      out.append(trace->map_text, 0, trace->map_block_ends[kept - 1]);
      ends.assign(trace->map_block_ends.begin(), trace->map_block_ends.begin() + static_cast<std::ptrdiff_t>(kept));
    }
  }
  if (kept == 0) {
    out.push_back('{');
    open_member(out, true, "blocks", 0);
  }
  if (blocks.empty()) {
    out += "[]";
  } else {
    if (kept == 0) out.push_back('[');
    for (size_t i = kept; i < blocks.size(); ++i) {
      const PageBlock& block = blocks[i];
      if (i > 0) out.push_back(',');
      write_json_newline_indent(out, 2);
      out.push_back('{');
      open_member(out, true, "charCount", 2);
      write_json_uint(out, block.char_count);
      open_member(out, false, "id", 2);
      write_json_string(out, block.id);
      open_member(out, false, "level", 2);
      if (block.level) {
        write_json_uint(out, *block.level);
      } else {
        out += "null";
      }
      open_member(out, false, "order", 2);
      write_json_uint(out, block.order);
      open_member(out, false, "slot", 2);
      write_json_string(out, block.slot);
      open_member(out, false, "text", 2);
      write_json_string(out, block.text);
      open_member(out, false, "type", 2);
      write_json_string(out, block.type);
      write_json_newline_indent(out, 2);
      out.push_back('}');
      if (trace != nullptr) ends.push_back(out.size());
    }
    write_json_newline_indent(out, 1);
    out.push_back(']');
  }
  open_member(out, false, "entry", 0);
  write_json_string(out, entry);
  open_member(out, false, "generatedAt", 0);
  write_json_int(out, generated_at);
  open_member(out, false, "packageKind", 0);
  write_json_string(out, "post");
  open_member(out, false, "title", 0);
  write_json_string(out, title);
  open_member(out, false, "version", 0);
  write_json_int(out, 1);
  write_json_newline_indent(out, 0);
  out.push_back('}');
  if (trace != nullptr) {
    trace->kept_blocks = 0;
    trace->map_text.clear();
    trace->map_block_ends = std::move(ends);
  }
  return out;
}

std::vector<PageBlock> split_markdown_blocks(const std::filesystem::path& content_map_path, std::string_view markdown,
                                             MarkdownSplitTrace* trace) {
  std::string front_body;
  std::string_view body = markdown;
  if (auto front = parse_front_matter(markdown)) {
    front_body = std::move(front->second);
    body = front_body;
  }
  std::optional<MarkdownSplitTrace> last;
  std::vector<PageBlock> stored = stored_page_blocks(content_map_path, last);

  // Where the text stops being the one the stored blocks were cut from: the
  // blocks before the last block start both share are those cut then.
  std::vector<PageBlock> blocks;
  std::vector<MarkdownBlockStart> starts;
  size_t from = 0;
  size_t kept = 0;
  int blank_lines = 0;
  if (last) {
    const std::string_view before = last->body;
    const size_t shared = static_cast<size_t>(
        std::mismatch(before.begin(), before.begin() + std::min(before.size(), body.size()), body.begin()).first -
        before.begin());
    auto past = std::upper_bound(last->starts.begin(), last->starts.end(), shared,
                                 [](size_t at, const MarkdownBlockStart& start) { return at < start.offset; });
    if (past != last->starts.begin() && std::prev(past)->blocks_before <= stored.size()) {
      const MarkdownBlockStart resume = *std::prev(past);
      from = resume.offset;
      kept = resume.blocks_before;
      blank_lines = resume.blank_lines_before;
      starts.assign(last->starts.begin(), std::prev(past));
    }
  }
  blocks.reserve(kept + 16);
  for (size_t i = 0; i < kept; ++i) {
    PageBlock& old = stored[i];
    blocks.push_back(PageBlock{.id = old.id,
                               .slot = old.slot,
                               .type = old.type,
                               .text = std::move(old.text),
                               .level = old.level,
                               .order = old.order,
                               .char_count = old.char_count});
  }
  cut_page_blocks(body, from, blank_lines, blocks, starts);
  if (trace) {
    trace->body.assign(body);
    trace->starts = std::move(starts);
    trace->kept_blocks = 0;
    trace->map_text.clear();
    trace->map_block_ends.clear();
    if (last && kept > 0) {
      trace->kept_blocks = kept;
      trace->map_text = std::move(last->map_text);
      trace->map_block_ends = std::move(last->map_block_ends);
    }
  }

  const size_t n = stored.size(), m = blocks.size();
  const bool aligned = n > 0 && m > 0 && (uint64_t(n) + 1) * (uint64_t(m) + 1) <= kMaxAlignmentCells;
  // Past the alignment table's bound the kept blocks are paired as any
  // others, by their texts.
  if (!aligned)
    for (size_t i = 0; i < kept; ++i) stored[i].text = blocks[i].text;
  std::vector<bool> taken(n, false);
  std::vector<bool> assigned(m, false);
  auto give = [&](size_t i, size_t j) {
    blocks[j].id = stored[i].id;
    assigned[j] = true;
    taken[i] = true;
  };
  // Pass 1: the longest common subsequence of match keys. The walk takes
  // equal blocks at the front as it meets them, so the blocks both lists
  // begin with pair off first and the table covers only what follows them.
  if (aligned) {
    size_t same = 0;
    // The blocks kept from the last split are those it cut there.
    for (; same < kept; ++same) give(same, same);
    while (same < n && same < m && blocks_match(stored[same], blocks[same])) {
      give(same, same);
      ++same;
    }
    const size_t rows = n - same;
    const size_t cols = m - same + 1;
    if (rows > 0 && cols > 1) {
      std::vector<std::string> stored_keys(rows), new_keys(cols - 1);
      for (size_t i = 0; i < rows; ++i) stored_keys[i] = block_match_key(stored[same + i]);
      for (size_t j = 0; j + 1 < cols; ++j) new_keys[j] = block_match_key(blocks[same + j]);
      std::vector<uint32_t> table((rows + 1) * cols, 0);
      auto at = [&](size_t i, size_t j) -> uint32_t& { return table[i * cols + j]; };
      for (size_t i = rows; i-- > 0;) {
        for (size_t j = cols - 1; j-- > 0;) {
          at(i, j) = stored_keys[i] == new_keys[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        }
      }
      size_t i = 0, j = 0;
      while (i < rows && j + 1 < cols) {
        if (stored_keys[i] == new_keys[j]) {
          give(same + i, same + j);
          ++i;
          ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
          ++j;
        } else {
          ++i;
        }
      }
    }
  }
  // Pass 2: the same text, the closest kind and place.
  std::vector<std::string> stored_texts;
  for (size_t j = 0; j < m; ++j) {
    if (assigned[j]) continue;
    // Only blocks not yet taken can match; a taken one keeps an empty text,
    // which never matches.
    if (stored_texts.empty() && n > 0) {
      stored_texts.resize(n);
      for (size_t i = 0; i < n; ++i)
        if (!taken[i]) stored_texts[i] = normalize_block_text(stored[i].text);
    }
    std::string text = normalize_block_text(blocks[j].text);
    if (text.empty()) continue;
    std::optional<size_t> best;
    std::tuple<bool, bool, uint64_t> best_rank{};
    for (size_t i = 0; i < n; ++i) {
      if (taken[i] || stored_texts[i] != text) continue;
      std::tuple<bool, bool, uint64_t> rank{stored[i].type != blocks[j].type, level_differs(stored[i], blocks[j]),
                                            distance(i, j)};
      if (!best || rank < best_rank) {
        best = i;
        best_rank = rank;
      }
    }
    if (best) give(*best, j);
  }
  // Pass 3: the nearest free block of the same kind.
  for (size_t j = 0; j < m && n > 0; ++j) {
    if (assigned[j]) continue;
    std::optional<size_t> best;
    for (size_t i = 0; i < n; ++i) {
      if (taken[i] || stored[i].type != blocks[j].type || stored[i].level != blocks[j].level) continue;
      if (!best || distance(i, j) < distance(*best, j)) best = i;
    }
    if (best) give(*best, j);
  }
  // The ids in use, counted only once a block needs a new one.
  std::map<std::string, uint64_t> counters;
  std::set<std::string> used;
  bool counted = false;
  for (size_t j = 0; j < m; ++j) {
    PageBlock& block = blocks[j];
    if (!assigned[j]) {
      if (!counted) {
        for (const PageBlock& old : stored) {
          uint64_t& counter = counters[block_id_prefix(old.type, old.level)];
          counter = std::max(counter, id_number(old.id));
          used.insert(old.id);
        }
        counted = true;
      }
      block.id = next_block_id(block_id_prefix(block.type, block.level), counters, used);
    }
    block.slot = block.id;
    block.order = j;
    if (j >= kept) block.char_count = text_char_count(block.text);
  }
  return blocks;
}

}  // namespace zarvo
