// The in-memory copy of the session index.
#include "app_state/session_index_cache.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "core/atomic_file.h"
#include "core/file_identity.h"
#include "helpers/written_file_digests.h"
#include "json/json_reader.h"
#include "json/json_write.h"
#include "json/pretty_array_pieces.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct HeldIndex {
  FileIdentity identity;
  std::vector<IndexedSessionEntry> entries;
};

// A process holds few data folders at once (tests make many, one after the
// other); the oldest held index goes first. Never destroyed: the store writer
// may still run while the process ends.
constexpr size_t kHeldIndexes = 4;

std::mutex& held_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<fs::path, HeldIndex>& held() {
  static auto* h = new std::map<fs::path, HeldIndex>;
  return *h;
}
std::vector<fs::path>& held_order() {
  static auto* order = new std::vector<fs::path>;
  return *order;
}

// Indexes in another writer's layout whose entries were let go after the
// start's read (`visit_cached_session_index_once`), by the identity of the
// file then read: reading that same file again is still this process's own
// last read.
std::map<fs::path, FileIdentity>& let_go() {
  static auto* gone = new std::map<fs::path, FileIdentity>;
  return *gone;
}

void hold(const fs::path& key, HeldIndex index) {
  let_go().erase(key);
  auto& order = held_order();
  std::erase(order, key);
  order.push_back(key);
  held()[key] = std::move(index);
  while (order.size() > kHeldIndexes) {
    held().erase(order.front());
    order.erase(order.begin());
  }
}

void forget(const fs::path& key) {
  let_go().erase(key);
  held().erase(key);
  std::erase(held_order(), key);
}

constexpr std::string_view kFirstElement = "[\n  ";
constexpr std::string_view kBetweenElements = ",\n  ";
constexpr std::string_view kAfterLast = "\n]";

// The entries' texts of an index in the writer's layout, found without
// parsing: no text holds a raw line break, so a line that starts with two
// spaces and '}' closes an element of the array. Nothing when the text is
// not laid out so (a caller then reads it as a whole).
std::optional<std::vector<std::string_view>> element_texts(std::string_view text) {
  std::vector<std::string_view> elements;
  if (!text.starts_with(kFirstElement)) return std::nullopt;
  size_t start = kFirstElement.size();
  constexpr std::string_view kClose = "\n  }";
  while (true) {
    size_t close = text.find(kClose, start);
    if (close == std::string_view::npos) return std::nullopt;
    size_t end = close + kClose.size();
    elements.push_back(text.substr(start, end - start));
    std::string_view rest = text.substr(end);
    if (rest == kAfterLast) return elements;
    if (!rest.starts_with(kBetweenElements)) return std::nullopt;
    start = end + kBetweenElements.size();
  }
}

// Reads each element text as one entry, on a few threads for a large index
// (a history of thousands of sessions). False when any element is not an
// entry on its own.
bool read_elements(const std::vector<std::string_view>& elements, std::vector<IndexedSessionEntry>& out) {
  out.reserve(session_list_room(elements.size()));
  out.resize(elements.size());
  auto read_range = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      JsonReader r(elements[i]);
      // The element sits one level inside the array, as in a whole read.
      if (!r.enter().ok() || !Codec<SessionIndexEntry>::read_text(r, out[i].entry).ok() || !r.expect_end().ok())
        return false;
      r.leave();
      out[i].text.assign(elements[i]);
    }
    return true;
  };
  constexpr size_t kPerThread = 1024;
  const size_t threads = std::min<size_t>(
      {4, std::max(1u, std::thread::hardware_concurrency()), (elements.size() + kPerThread - 1) / kPerThread});
  if (threads <= 1) return read_range(0, elements.size());
  std::vector<char> ok(threads, 0);
  {
    std::vector<std::jthread> workers;
    const size_t per = (elements.size() + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t)
      workers.emplace_back([&, t] { ok[t] = read_range(t * per, std::min(elements.size(), (t + 1) * per)); });
    ok[0] = read_range(0, std::min(elements.size(), per));
  }
  return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}

// Reads the index text; each entry keeps its own bytes as its text when the
// file is in the writer's layout, so entries no change touches are written
// back as they were read.
Result<std::vector<IndexedSessionEntry>> parse_index(std::string_view text) {
  std::vector<IndexedSessionEntry> out;
  if (auto elements = element_texts(text); elements && read_elements(*elements, out)) return out;
  out.clear();
  JsonReader r(text);
  bool layout = true;
  bool parsed = [&] {
    if (r.peek_kind() != JsonPeek::Array) return false;
    r.advance();
    if (!r.enter().ok()) return false;
    size_t previous_end = 0;
    bool first = true;
    while (true) {
      auto more = r.next_element(first);
      if (!more.ok()) return false;
      if (!*more) break;
      r.skip_ws();
      size_t start = r.position();
      std::string_view gap = first ? text.substr(0, start) : text.substr(previous_end, start - previous_end);
      if (gap != (first ? kFirstElement : kBetweenElements)) layout = false;
      first = false;
      IndexedSessionEntry e;
      if (!Codec<SessionIndexEntry>::read_text(r, e.entry).ok()) return false;
      previous_end = r.position();
      if (layout) e.text.assign(text.substr(start, previous_end - start));
      out.push_back(std::move(e));
    }
    r.leave();
    if (!r.end_array().ok() || !r.expect_end().ok()) return false;
    if (out.empty() ? text != "[]" : text.substr(previous_end) != kAfterLast) layout = false;
    return true;
  }();
  // The record reader's own error texts, as a plain read gives them.
  if (!parsed) {
    auto plain = read_json_text_as<std::vector<SessionIndexEntry>>(text);
    if (!plain.ok()) return std::move(plain).take_error();
    out.clear();
    for (auto& entry : *plain) out.push_back(IndexedSessionEntry{std::move(entry), {}});
    layout = false;
  }
  // Texts of another layout are never written back: their room goes too
  // (a history of thousands would hold a second copy of the file).
  if (!layout)
    for (auto& e : out) std::string().swap(e.text);
  return out;
}

// The held index of `key`, read from the file when it is not the one held.
// The caller holds `held_lock()`.
Result<HeldIndex*> current_index(const fs::path& key, bool* read_anew) {
  auto identity = regular_file_identity(key);
  if (read_anew) *read_anew = false;
  if (identity) {
    auto it = held().find(key);
    if (it != held().end() && it->second.identity == *identity) return &it->second;
  }
  auto gone = let_go().find(key);
  const bool read_before = identity && gone != let_go().end() && gone->second == *identity;
  forget(key);
  ZARVO_TRY_ASSIGN(std::string text, read_file_text(key));
  ZARVO_TRY_ASSIGN(auto entries, parse_index(text));
  if (read_anew) *read_anew = !read_before || regular_file_identity(key) != identity;
  // Held only when the file was not replaced while it was read.
  if (identity && regular_file_identity(key) == identity && static_cast<size_t>(identity->size) == text.size()) {
    hold(key, HeldIndex{*identity, std::move(entries)});
    return &held()[key];
  }
  static thread_local HeldIndex unheld;
  unheld = HeldIndex{FileIdentity{}, std::move(entries)};
  return &unheld;
}

std::vector<std::string_view> index_pieces(std::vector<IndexedSessionEntry>& entries);

// The index text, built in `out`.
void index_text(std::vector<IndexedSessionEntry>& entries, std::string& out) {
  out.clear();
  for (std::string_view piece : index_pieces(entries)) out += piece;
}

// The index text as pieces: the entries' own texts between the layout's
// separators, so no buffer of the whole index is built.
std::vector<std::string_view> index_pieces(std::vector<IndexedSessionEntry>& entries) {
  static const PrettyArrayLayout layout(0);
  std::vector<std::string_view> pieces;
  append_pretty_array_pieces(pieces, layout, entries, [](IndexedSessionEntry& e) -> std::string_view {
    if (e.text.empty()) write_record_text(e.text, e.entry, 1);
    return e.text;
  });
  return pieces;
}

// Writes the entries and holds them with the written file's identity; after a
// failed write nothing is held. An index written only when it changed is
// compared as a whole text first.
Status write_held(const fs::path& key, std::vector<IndexedSessionEntry> entries, int mode, bool only_when_changed) {
  Status written = ok_status();
  if (only_when_changed) {
    std::string text;
    index_text(entries, text);
    written = write_file_when_changed(key, text, mode);
  } else {
    std::vector<std::string_view> pieces = index_pieces(entries);
    written = write_file_atomic(key, std::span<const std::string_view>(pieces), mode);
  }
  auto identity = written.ok() ? regular_file_identity(key) : std::nullopt;
  if (identity) hold(key, HeldIndex{*identity, std::move(entries)});
  else forget(key);
  return written;
}

}  // namespace

Result<std::vector<SessionIndexEntry>> read_cached_session_index(const fs::path& path) {
  std::lock_guard<std::mutex> guard(held_lock());
  ZARVO_TRY_ASSIGN(HeldIndex * index, current_index(path.lexically_normal(), nullptr));
  std::vector<SessionIndexEntry> out;
  out.reserve(index->entries.size());
  for (const auto& e : index->entries) out.push_back(e.entry);
  return out;
}

Status visit_cached_session_index(const fs::path& path,
                                  const std::function<void(const std::vector<IndexedSessionEntry>&)>& visit) {
  std::lock_guard<std::mutex> guard(held_lock());
  ZARVO_TRY_ASSIGN(HeldIndex * index, current_index(path.lexically_normal(), nullptr));
  visit(index->entries);
  return ok_status();
}

Status visit_cached_session_index_once(const fs::path& path,
                                       const std::function<void(const std::vector<IndexedSessionEntry>&)>& visit) {
  fs::path key = path.lexically_normal();
  std::lock_guard<std::mutex> guard(held_lock());
  ZARVO_TRY_ASSIGN(HeldIndex * index, current_index(key, nullptr));
  visit(index->entries);
  const bool laid_out = std::any_of(index->entries.begin(), index->entries.end(),
                                    [](const IndexedSessionEntry& e) { return !e.text.empty(); });
  if (laid_out || index->entries.empty() || !held().count(key)) return ok_status();
  const FileIdentity identity = index->identity;
  forget(key);
  let_go()[key] = identity;
  return ok_status();
}

Status write_cached_session_index(const fs::path& path, const std::vector<SessionIndexEntry>& entries, int mode) {
  std::vector<IndexedSessionEntry> indexed;
  indexed.reserve(session_list_room(entries.size()));
  for (const auto& e : entries) indexed.push_back(IndexedSessionEntry{e, {}});
  std::lock_guard<std::mutex> guard(held_lock());
  return write_held(path.lexically_normal(), std::move(indexed), mode, true);
}

Status change_cached_session_index(const fs::path& path, int mode,
                                   const std::function<bool(std::vector<IndexedSessionEntry>&, bool)>& change) {
  fs::path key = path.lexically_normal();
  std::lock_guard<std::mutex> guard(held_lock());
  bool read_anew = false;
  ZARVO_TRY_ASSIGN(HeldIndex * index, current_index(key, &read_anew));
  const bool was_held = held().count(key) > 0;
  const FileIdentity identity = index->identity;
  std::vector<IndexedSessionEntry> entries = std::move(index->entries);
  forget(key);
  bool changed = change(entries, read_anew);
  if (!changed) {
    // Nothing was written: held again as it was, unless `change` saw a file
    // that was being replaced while it was read.
    if (was_held && regular_file_identity(key) == identity) hold(key, HeldIndex{identity, std::move(entries)});
    return ok_status();
  }
  return write_held(key, std::move(entries), mode, false);
}

}  // namespace zarvo
