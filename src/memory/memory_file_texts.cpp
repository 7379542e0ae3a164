// The held texts of the memory files. Each element text is the pretty text
// of the record's value at its depth in the file, so the pieces joined are
// byte for byte the pretty text of the whole file's value.
#include "memory/memory_file_texts.h"

#include <algorithm>
#include <list>
#include <mutex>

#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "json/json_write.h"
#include "json/pretty_array_pieces.h"

namespace zarvo {

namespace {

constexpr size_t kListedMemories = 80;
constexpr size_t kListedContentChars = 220;

void offer_to_listed(HeldMemoryFiles& files, const std::vector<size_t>& offered);

// The elements sit at depth 2: the file's object, then its one array.
constexpr int kElementDepth = 2;

template <class R>
std::string element_text(const R& record) {
  std::string out;
  write_json_pretty(out, record_to_value(record), kElementDepth);
  return out;
}

// `{"<key>": [...]}` in the pretty layout, over the element texts.
template <class Texts, class TextOf>
std::vector<std::string_view> file_pieces(std::string_view opening, const Texts& texts, TextOf text_of) {
  static const PrettyArrayLayout layout(kElementDepth - 1);
  std::vector<std::string_view> pieces{opening};
  append_pretty_array_pieces(pieces, layout, texts, text_of);
  pieces.push_back("\n}");
  return pieces;
}

// The elements from `from` on and the file's end, in the same layout.
template <class Texts, class TextOf>
std::vector<std::string_view> tail_pieces(const Texts& texts, size_t from, TextOf text_of) {
  static const PrettyArrayLayout layout(kElementDepth - 1);
  std::vector<std::string_view> pieces;
  for (size_t i = from; i < texts.size(); ++i) {
    pieces.push_back(layout.between);
    pieces.push_back(text_of(texts[i]));
  }
  pieces.push_back(layout.last);
  pieces.push_back("\n}");
  return pieces;
}

}  // namespace

MemorySummaryLine memory_summary_line(const UserMemoryRecord& memory) {
  MemorySummaryLine line;
  line.active = !memory.status || *memory.status == "active";
  line.listed_at = memory.updated_at.value_or(memory.created_at);
  if (line.active) {
    line.type = memory.type;
    line.content = truncate_with_ellipsis(trim_view(memory.content), kListedContentChars);
  }
  return line;
}

HeldMemoryEntry held_memory_entry(const UserMemoryRecord& memory) {
  return HeldMemoryEntry{element_text(memory), memory_summary_line(memory)};
}

std::string held_history_text(const MemoryHistoryRecord& entry) { return element_text(entry); }

HeldMemoryFiles held_memory_files_of(uint64_t generation, const std::vector<UserMemoryRecord>& memories,
                                     const std::vector<MemoryHistoryRecord>& history) {
  HeldMemoryFiles files;
  files.generation = generation;
  files.memories.reserve(memories.size() + memories.size() / 16 + 16);
  for (const auto& m : memories) files.memories.push_back(held_memory_entry(m));
  files.history.reserve(history.size() + history.size() / 16 + 16);
  for (const auto& h : history) files.history.push_back(held_history_text(h));
  return files;
}

bool apply_memory_list_change(HeldMemoryFiles& files, const MemoryListChange& change, uint64_t generation) {
  if (files.generation != change.base_generation) return false;
  if (files.history.size() + change.appended_history.size() != change.history_count) return false;
  // Appended memories follow the last one, in order; no position is skipped.
  size_t count = files.memories.size();
  for (const auto& [position, memory] : change.memories) {
    if (position > count) return false;
    if (position == count) ++count;
  }
  if (count != change.memory_count) return false;
  // A listed memory changed: the list is found again when next written.
  std::vector<size_t> offered;
  for (const auto& [position, memory] : change.memories) {
    if (files.listed && std::find(files.listed->begin(), files.listed->end(), position) != files.listed->end())
      files.listed.reset();
    offered.push_back(position);
  }
  for (const auto& [position, memory] : change.memories) {
    if (position == files.memories.size()) files.memories.push_back(held_memory_entry(memory));
    else files.memories[position] = held_memory_entry(memory);
  }
  if (files.listed) offer_to_listed(files, offered);
  for (const auto& entry : change.appended_history) files.history.push_back(held_history_text(entry));
  files.generation = generation;
  return true;
}

std::vector<std::string_view> memory_catalog_pieces(const HeldMemoryFiles& files) {
  return file_pieces("{\n  \"memories\": ", files.memories,
                     [](const HeldMemoryEntry& e) -> std::string_view { return e.text; });
}

std::vector<std::string_view> memory_history_pieces(const HeldMemoryFiles& files) {
  return file_pieces("{\n  \"items\": ", files.history, [](const std::string& t) -> std::string_view { return t; });
}

std::vector<std::string_view> memory_catalog_tail_pieces(const HeldMemoryFiles& files, size_t from) {
  return tail_pieces(files.memories, from, [](const HeldMemoryEntry& e) -> std::string_view { return e.text; });
}

std::vector<std::string_view> memory_history_tail_pieces(const HeldMemoryFiles& files, size_t from) {
  return tail_pieces(files.history, from, [](const std::string& t) -> std::string_view { return t; });
}

namespace {

// The listed order: newest first; equal times keep their list order.
template <class LineAt>
auto newer_by(const LineAt& line_at) {
  return [&line_at](size_t a, size_t b) {
    const MemorySummaryLine& x = line_at(a);
    const MemorySummaryLine& y = line_at(b);
    if (x.listed_at != y.listed_at) return x.listed_at > y.listed_at;
    return a < b;
  };
}

// The newest active ones of `count` lines.
template <class LineAt>
std::vector<size_t> listed_positions(size_t count, const LineAt& line_at) {
  std::vector<size_t> listed;
  for (size_t i = 0; i < count; ++i)
    if (line_at(i).active) listed.push_back(i);
  const size_t kept = std::min(listed.size(), kListedMemories);
  std::partial_sort(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(kept), listed.end(),
                    newer_by(line_at));
  listed.resize(kept);
  return listed;
}

template <class LineAt>
std::string markdown_listing(const std::vector<size_t>& listed, const LineAt& line_at, const std::string& millis_text) {
  std::string text = "# MEMORY.md\n\n自动生成时间：" + millis_text + "\n\n## Active Memories";
  for (size_t i : listed) text += "\n- [" + line_at(i).type + "] " + line_at(i).content;
  if (listed.empty()) text += "\n- （暂无）";
  return text;
}

// The listed positions after a change that touched none of them: the
// change's own active memories join, and the newest stay.
void offer_to_listed(HeldMemoryFiles& files, const std::vector<size_t>& offered) {
  auto line_at = [&](size_t i) -> const MemorySummaryLine& { return files.memories[i].summary; };
  std::vector<size_t>& listed = *files.listed;
  for (size_t position : offered)
    if (line_at(position).active && std::find(listed.begin(), listed.end(), position) == listed.end())
      listed.push_back(position);
  std::sort(listed.begin(), listed.end(), newer_by(line_at));
  if (listed.size() > kListedMemories) listed.resize(kListedMemories);
}

}  // namespace

std::string memory_markdown_from_lines(const std::vector<const MemorySummaryLine*>& lines,
                                       const std::string& millis_text) {
  auto line_at = [&](size_t i) -> const MemorySummaryLine& { return *lines[i]; };
  return markdown_listing(listed_positions(lines.size(), line_at), line_at, millis_text);
}

std::string memory_markdown_of(HeldMemoryFiles& files, const std::string& millis_text) {
  auto line_at = [&](size_t i) -> const MemorySummaryLine& { return files.memories[i].summary; };
  if (!files.listed) files.listed = listed_positions(files.memories.size(), line_at);
  return markdown_listing(*files.listed, line_at, millis_text);
}

namespace {

struct HeldSpace {
  MemorySpaceTarget target;
  HeldMemoryFiles files;
};

// Few spaces are written in one process; the one written longest ago goes
// first. A leaf lock: taken under the store lock, nothing taken inside it.
constexpr size_t kHeldSpaces = 4;

std::mutex& held_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::list<HeldSpace>& held_spaces() {
  static auto* spaces = new std::list<HeldSpace>;
  return *spaces;
}

bool same_target(const MemorySpaceTarget& a, const MemorySpaceTarget& b) {
  return a.space_id == b.space_id && a.base.lexically_normal() == b.base.lexically_normal();
}

std::list<HeldSpace>::iterator find_held(const MemorySpaceTarget& target) {
  auto& spaces = held_spaces();
  return std::find_if(spaces.begin(), spaces.end(), [&](const HeldSpace& s) { return same_target(s.target, target); });
}

}  // namespace

uint64_t held_memory_files_generation(const MemorySpaceTarget& target) {
  std::lock_guard guard(held_lock());
  auto it = find_held(target);
  return it == held_spaces().end() ? 0 : it->files.generation;
}

std::optional<HeldMemoryFiles> take_held_memory_files(const MemorySpaceTarget& target) {
  std::optional<HeldMemoryFiles> out;
  std::lock_guard guard(held_lock());
  auto it = find_held(target);
  if (it == held_spaces().end()) return out;
  out = std::move(it->files);
  held_spaces().erase(it);
  return out;
}

void hold_memory_files(const MemorySpaceTarget& target, HeldMemoryFiles files) {
  std::lock_guard guard(held_lock());
  auto& spaces = held_spaces();
  if (auto it = find_held(target); it != spaces.end()) spaces.erase(it);
  spaces.push_back(HeldSpace{target, std::move(files)});
  if (spaces.size() > kHeldSpaces) spaces.pop_front();
}

}  // namespace zarvo
