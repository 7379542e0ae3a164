// The store journal's records, their replay and the writer's appends.
#include "app_state/store_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "app_state/session_files.h"
#include "app_state/store_text_pieces_tree.h"
#include "core/atomic_file.h"
#include "core/paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeaderWord = "zarvo-state journal 1";
// Where each top-level member of the store text begins: its key's line is
// the only one indented by exactly two spaces (strings hold no raw line
// breaks).
constexpr std::string_view kMemberStart = "\n  \"";

uint64_t fnv1a(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The length of the common start of `a` and `b`, compared a block at a time.
size_t common_prefix(std::string_view a, std::string_view b) {
  const size_t limit = std::min(a.size(), b.size());
  constexpr size_t kBlock = 4096;
  size_t at = 0;
  while (at + kBlock <= limit && std::memcmp(a.data() + at, b.data() + at, kBlock) == 0) at += kBlock;
  while (at < limit && a[at] == b[at]) ++at;
  return at;
}

// The length of the common end, at most `limit`.
size_t common_suffix(std::string_view a, std::string_view b, size_t limit) {
  constexpr size_t kBlock = 4096;
  size_t n = 0;
  while (n + kBlock <= limit &&
         std::memcmp(a.data() + a.size() - n - kBlock, b.data() + b.size() - n - kBlock, kBlock) == 0)
    n += kBlock;
  while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

std::vector<size_t> member_starts(std::string_view text) {
  std::vector<size_t> out{0};
  for (size_t at = text.find(kMemberStart); at != std::string_view::npos; at = text.find(kMemberStart, at + 1))
    out.push_back(at + 1);
  return out;
}

void add_hunk(std::vector<StoreTextHunk>& out, size_t offset, std::string_view a, std::string_view b) {
  if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) return;
  const size_t prefix = common_prefix(a, b);
  const size_t suffix = common_suffix(a, b, std::min(a.size(), b.size()) - prefix);
  out.push_back(StoreTextHunk{offset + prefix, a.size() - prefix - suffix, b.substr(prefix, b.size() - prefix - suffix)});
}

void append_number(std::string& out, uint64_t value) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

// Reads `count` numbers separated by single spaces and ended by a line break
// from `text` at `at`; false when they are not there.
bool read_numbers(std::string_view text, size_t& at, uint64_t* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (at >= text.size()) return false;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), values[i]);
    if (ec != std::errc{}) return false;
    at = static_cast<size_t>(end - text.data());
    const char expected = i + 1 == count ? '\n' : ' ';
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
  }
  return true;
}

std::string journal_header(const StoreFileIdentity& file) {
  std::string out(kHeaderWord);
  for (uint64_t value : {file.device, file.inode, file.size, static_cast<uint64_t>(file.modified_ns)}) {
    out.push_back(' ');
    append_number(out, value);
  }
  out.push_back('\n');
  return out;
}

// One record: "R <payload length> <checksum>\n" and the payload: the text's
// length before and after, the number of stretches, then each stretch as
// "<at> <removed> <added length>\n" and the added bytes.
std::string journal_record(size_t base_length, size_t result_length, const std::vector<StoreTextHunk>& hunks) {
  std::string payload;
  size_t added = 0;
  for (const auto& h : hunks) added += h.added.size() + 64;
  payload.reserve(added + 64);
  append_number(payload, base_length);
  payload.push_back(' ');
  append_number(payload, result_length);
  payload.push_back(' ');
  append_number(payload, hunks.size());
  payload.push_back('\n');
  for (const auto& h : hunks) {
    append_number(payload, h.at);
    payload.push_back(' ');
    append_number(payload, h.removed);
    payload.push_back(' ');
    append_number(payload, h.added.size());
    payload.push_back('\n');
    payload.append(h.added);
  }
  std::string out = "R ";
  append_number(out, payload.size());
  out.push_back(' ');
  append_number(out, fnv1a(payload));
  out.push_back('\n');
  out += payload;
  return out;
}

// Applies one record's payload to `text`; false (text untouched) when it
// does not fit the text.
bool apply_record(TextPieceTree& text, std::string_view payload) {
  size_t at = 0;
  uint64_t head[3];
  if (!read_numbers(payload, at, head, 3) || head[0] != text.size()) return false;
  std::vector<StoreTextHunk> hunks;
  size_t length = text.size();
  size_t from = 0;
  for (uint64_t i = 0; i < head[2]; ++i) {
    uint64_t h[3];
    if (!read_numbers(payload, at, h, 3) || h[2] > payload.size() - at) return false;
    // In order, none overlapping, none beyond the text.
    if (h[0] < from || h[0] > text.size() || h[1] > text.size() - h[0]) return false;
    from = h[0] + h[1];
    length = length - h[1] + h[2];
    hunks.push_back(StoreTextHunk{h[0], h[1], payload.substr(at, h[2])});
    at += h[2];
  }
  if (at != payload.size() || length != head[1]) return false;
  // From the last stretch back, so the earlier ones stay where they were.
  for (auto h = hunks.rbegin(); h != hunks.rend(); ++h) text.replace(h->at, h->removed, h->added);
  return true;
}

Status sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error{"cannot open " + folder.string() + ": " + std::strerror(errno)};
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) return Error{"cannot flush " + folder.string() + ": " + std::strerror(errno)};
  return ok_status();
}

struct Handed {
  std::mutex lock;
  std::map<fs::path, StoreJournal> journals;
};
Handed& handed() {
  static Handed* h = new Handed;
  return *h;
}

}  // namespace

fs::path store_journal_path(const fs::path& store_path) {
  fs::path out = store_path;
  out += ".journal";
  return out;
}

std::vector<StoreTextHunk> store_text_hunks(std::string_view old_text, std::string_view new_text) {
  std::vector<StoreTextHunk> out;
  // The common start and end first (a block at a time), so only the changed
  // middle is split into members.
  const size_t prefix = common_prefix(old_text, new_text);
  if (prefix == old_text.size() && prefix == new_text.size()) return out;
  const size_t suffix = common_suffix(old_text, new_text, std::min(old_text.size(), new_text.size()) - prefix);
  const std::string_view old_middle = old_text.substr(prefix, old_text.size() - prefix - suffix);
  const std::string_view new_middle = new_text.substr(prefix, new_text.size() - prefix - suffix);
  const std::vector<size_t> a = member_starts(old_middle);
  const std::vector<size_t> b = member_starts(new_middle);
  if (a.size() != b.size()) {
    add_hunk(out, prefix, old_middle, new_middle);
    return out;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t a_end = i + 1 < a.size() ? a[i + 1] : old_middle.size();
    const size_t b_end = i + 1 < b.size() ? b[i + 1] : new_middle.size();
    add_hunk(out, prefix + a[i], old_middle.substr(a[i], a_end - a[i]), new_middle.substr(b[i], b_end - b[i]));
  }
  return out;
}

void add_store_text_hunk(std::vector<StoreTextHunk>& out, size_t at, std::string_view old_part,
                         std::string_view new_part) {
  add_hunk(out, at, old_part, new_part);
}

std::optional<std::string> apply_store_text_hunks(std::string_view text, const std::vector<StoreTextHunk>& hunks) {
  size_t length = text.size();
  size_t from = 0;
  for (const auto& h : hunks) {
    if (h.at < from || h.removed > text.size() - h.at) return std::nullopt;
    from = h.at + h.removed;
    length = length - h.removed + h.added.size();
  }
  std::string out;
  out.reserve(length);
  from = 0;
  for (const auto& h : hunks) {
    out.append(text.substr(from, h.at - from));
    out.append(h.added);
    from = h.at + h.removed;
  }
  out.append(text.substr(from));
  return out;
}

Result<StoreFileIdentity> store_file_identity(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error{"cannot read " + path.string() + ": " + std::strerror(errno)};
  return StoreFileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                           static_cast<uint64_t>(st.st_size),
                           static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

uint64_t store_journal_fold_bytes(const StoreJournal& journal) {
  return std::max(kStoreJournalFoldBytes, journal.file.size / 4);
}

Status append_store_journal(StoreJournal& journal, const fs::path& store_path, std::string new_text) {
  const std::string_view old_text = journal.text ? std::string_view(*journal.text) : std::string_view();
  const std::vector<StoreTextHunk> hunks = store_text_hunks(old_text, new_text);
  if (hunks.empty()) return ok_status();
  ZARVO_TRY_STATUS(append_store_journal_hunks(journal, store_path, old_text.size(), new_text.size(), hunks));
  journal.text = std::make_shared<const std::string>(std::move(new_text));
  return ok_status();
}

Status append_store_journal_hunks(StoreJournal& journal, const fs::path& store_path, size_t base_length,
                                  size_t result_length, const std::vector<StoreTextHunk>& hunks) {
  if (hunks.empty()) return ok_status();
  ZARVO_TRY_ASSIGN(StoreFileIdentity file, store_file_identity(store_path));
  if (!(file == journal.file)) return Error{"the store file was replaced since the journal began"};
  const fs::path path = store_journal_path(store_path);
  std::string bytes;
  if (journal.journal_bytes == 0) bytes = journal_header(journal.file);
  bytes += journal_record(base_length, result_length, hunks);

  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kStoredFileMode);
  if (fd < 0) return Error{"cannot open " + path.string() + ": " + std::strerror(errno)};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Error{path.string() + " is not a regular file"};
  // A journal to start afresh replaces whatever stale one is there; one to
  // continue must be as long as this writer left it.
  if (journal.journal_bytes == 0) {
    if (st.st_size != 0 && ::ftruncate(fd, 0) != 0)
      return Error{"cannot empty " + path.string() + ": " + std::strerror(errno)};
  } else if (static_cast<uint64_t>(st.st_size) != journal.journal_bytes) {
    return Error{path.string() + " was changed by another writer"};
  }
  if (::lseek(fd, static_cast<off_t>(journal.journal_bytes), SEEK_SET) < 0)
    return Error{"cannot seek in " + path.string() + ": " + std::strerror(errno)};
  Status written = write_all_to_fd(fd, bytes);
  if (written.ok() && ::fdatasync(fd) != 0)
    written = Error{"cannot flush " + path.string() + ": " + std::strerror(errno)};
  if (!written.ok()) {
    // What was written of the record is cut off, so a later record never
    // follows a torn one; should that fail, the next append starts afresh
    // (after a whole write).
    if (::ftruncate(fd, static_cast<off_t>(journal.journal_bytes)) != 0) journal.journal_bytes = 0;
    return written;
  }
  if (journal.journal_bytes == 0) (void)sync_folder(path.parent_path());
  journal.journal_bytes += bytes.size();
  journal.records += 1;
  journal.text.reset();
  return ok_status();
}

Status restart_store_journal(StoreJournal& journal, const fs::path& store_path) {
  journal.text.reset();
  journal.journal_bytes = 0;
  journal.records = 0;
  std::error_code ec;
  fs::remove(store_journal_path(store_path), ec);
  auto file = store_file_identity(store_path);
  if (!file.ok()) {
    journal.file = {};
    return Error{file.error()};
  }
  journal.file = *file;
  return ok_status();
}

ReplayedStore replay_store_journal_bytes(std::string file_text, const StoreFileIdentity& file, std::string_view bytes) {
  ReplayedStore out;
  if (bytes.empty()) {
    out.text = std::move(file_text);
    return out;
  }
  const std::string header = journal_header(file);
  if (bytes.size() < header.size() || bytes.substr(0, header.size()) != header) {
    // A header cut short was written with the first record, never answered.
    const size_t line = bytes.find('\n');
    out.stale = line != std::string_view::npos && bytes.substr(0, kHeaderWord.size()) == kHeaderWord;
    out.torn = !out.stale;
    out.text = std::move(file_text);
    return out;
  }
  // The records are applied to pieces of the file's text and the journal's
  // bytes, and the text is put together once at the end.
  TextPieceTree text(file_text);
  size_t at = header.size();
  out.journal_bytes = at;
  while (at < bytes.size()) {
    if (bytes.substr(at, 2) != "R ") {
      out.torn = true;
      break;
    }
    size_t cursor = at + 2;
    uint64_t head[2];
    // "R <length> <checksum>\n"
    auto [end, ec] = std::from_chars(bytes.data() + cursor, bytes.data() + bytes.size(), head[0]);
    if (ec != std::errc{} || end == bytes.data() + bytes.size() || *end != ' ') {
      out.torn = true;
      break;
    }
    cursor = static_cast<size_t>(end - bytes.data()) + 1;
    if (!read_numbers(bytes, cursor, &head[1], 1) || head[0] > bytes.size() - cursor) {
      out.torn = true;
      break;
    }
    std::string_view payload = bytes.substr(cursor, head[0]);
    if (fnv1a(payload) != head[1] || !apply_record(text, payload)) {
      out.torn = true;
      break;
    }
    at = cursor + head[0];
    out.journal_bytes = at;
    out.records += 1;
  }
  out.text = out.records > 0 ? text.text() : std::move(file_text);
  return out;
}

ReplayedStore replay_store_journal(const fs::path& store_path, std::string file_text) {
  auto file = store_file_identity(store_path);
  auto bytes = read_file_text(store_journal_path(store_path));
  if (!file.ok() || !bytes.ok()) {
    ReplayedStore out;
    out.text = std::move(file_text);
    out.stale = bytes.ok() && !bytes->empty();
    return out;
  }
  return replay_store_journal_bytes(std::move(file_text), *file, *bytes);
}

std::shared_ptr<const std::string> load_store_journal(const fs::path& store_path, std::string file_text) {
  ReplayedStore replayed = replay_store_journal(store_path, std::move(file_text));
  const fs::path path = store_journal_path(store_path);
  std::error_code ec;
  if (replayed.stale || (replayed.torn && replayed.records == 0)) {
    fs::remove(path, ec);
    replayed.journal_bytes = 0;
  } else if (replayed.torn) {
    fs::resize_file(path, replayed.journal_bytes, ec);
    if (ec) replayed.journal_bytes = 0;
  }
  if (replayed.records > 0 || replayed.torn || replayed.stale)
    std::fprintf(stderr, "[Zarvo] store journal: %llu changes replayed%s%s\n",
                 static_cast<unsigned long long>(replayed.records),
                 replayed.torn ? ", a record cut short dropped" : "", replayed.stale ? ", a folded journal removed" : "");
  StoreJournal journal;
  journal.journal_bytes = replayed.journal_bytes;
  journal.records = replayed.records;
  auto file = store_file_identity(store_path);
  auto text = std::make_shared<const std::string>(std::move(replayed.text));
  if (file.ok() && !(replayed.records > 0 && journal.journal_bytes == 0)) {
    journal.file = *file;
    journal.text = text;
    std::lock_guard<std::mutex> hold(handed().lock);
    handed().journals[store_path] = std::move(journal);
  }
  return text;
}

std::optional<StoreJournal> take_store_journal(const fs::path& store_path) {
  std::lock_guard<std::mutex> hold(handed().lock);
  auto it = handed().journals.find(store_path);
  if (it == handed().journals.end()) return std::nullopt;
  StoreJournal out = std::move(it->second);
  handed().journals.erase(it);
  return out;
}

bool store_journal_left_unfolded(const fs::path& store_path) {
  std::lock_guard<std::mutex> hold(handed().lock);
  auto it = handed().journals.find(store_path);
  return it != handed().journals.end() && it->second.records > 0;
}

void forget_store_journal(const fs::path& store_path) {
  {
    std::lock_guard<std::mutex> hold(handed().lock);
    handed().journals.erase(store_path);
  }
  std::error_code ec;
  fs::remove(store_journal_path(store_path), ec);
}

}  // namespace zarvo
