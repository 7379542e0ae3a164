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
#include "helpers/time_ids.h"
#include "helpers/fast_digest.h"
#include "helpers/file_hash.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The first words of a journal's header: the first form names its file by
// device, inode, size and time; the later ones by its bytes' length and
// digest (SHA-256 in form 2, XXH3-128 in form 3, the one written now), then
// device, inode and time.
constexpr std::string_view kHeaderStart = "zarvo-state journal ";
constexpr std::string_view kEarlierHeaderWord = "zarvo-state journal 1";
constexpr std::string_view kSha256HeaderWord = "zarvo-state journal 2";
constexpr std::string_view kHeaderWord = "zarvo-state journal 3";
constexpr size_t kSha256DigestLength = 64;
constexpr size_t kDigestLength = 32;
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
  out.push_back(
      StoreTextHunk{offset + prefix, a.size() - prefix - suffix, b.substr(prefix, b.size() - prefix - suffix)});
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

// "zarvo-state journal 3 <size> <digest> <device> <inode> <modified ns>\n".
std::string journal_header(const StoreFileIdentity& file, std::string_view digest) {
  std::string out(kHeaderWord);
  out.push_back(' ');
  append_number(out, file.size);
  out.push_back(' ');
  out.append(digest);
  for (uint64_t value : {file.device, file.inode, static_cast<uint64_t>(file.modified_ns)}) {
    out.push_back(' ');
    append_number(out, value);
  }
  out.push_back('\n');
  return out;
}

// What a journal's header says of the file it continues.
struct JournalHeader {
  bool earlier_form = false;
  StoreFileIdentity file;
  std::string digest;
  size_t length = 0;
};

bool is_digest_text(std::string_view text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The header at the start of `bytes`; none when it is cut short or is no
// header of either form.
std::optional<JournalHeader> read_header(std::string_view bytes) {
  const size_t line_end = bytes.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  JournalHeader out;
  out.length = line_end + 1;
  const std::string_view line = bytes.substr(0, out.length);
  size_t at = kHeaderWord.size() + 1;
  if (line.starts_with(std::string(kEarlierHeaderWord) + " ")) {
    out.earlier_form = true;
    uint64_t values[4];
    if (!read_numbers(line, at, values, 4) || at != line.size()) return std::nullopt;
    out.file = StoreFileIdentity{values[0], values[1], values[2], static_cast<int64_t>(values[3])};
    return out;
  }
  size_t digest_length = 0;
  if (line.starts_with(std::string(kHeaderWord) + " ")) digest_length = kDigestLength;
  else if (line.starts_with(std::string(kSha256HeaderWord) + " ")) digest_length = kSha256DigestLength;
  else return std::nullopt;
  uint64_t size = 0;
  // "<size> <digest> <device> <inode> <modified ns>"
  const size_t size_end = line.find(' ', at);
  if (size_end == std::string_view::npos) return std::nullopt;
  auto [size_stop, size_ec] = std::from_chars(line.data() + at, line.data() + size_end, size);
  if (size_ec != std::errc{} || size_stop != line.data() + size_end) return std::nullopt;
  const size_t digest_end = line.find(' ', size_end + 1);
  if (digest_end == std::string_view::npos) return std::nullopt;
  out.digest = std::string(line.substr(size_end + 1, digest_end - size_end - 1));
  if (!is_digest_text(out.digest, digest_length)) return std::nullopt;
  at = digest_end + 1;
  uint64_t values[3];
  if (!read_numbers(line, at, values, 3) || at != line.size()) return std::nullopt;
  out.file = StoreFileIdentity{values[0], values[1], size, static_cast<int64_t>(values[2])};
  return out;
}

// True when the header's file is the one of `file` with `file_text`: by the
// identity alone while the file is untouched, else (a copy, a touch) by its
// bytes' digest. The earlier form knows the identity only.
bool header_names_file(const JournalHeader& header, const StoreFileIdentity& file, std::string_view file_text) {
  if (header.file == file) return true;
  if (header.earlier_form || header.file.size != file_text.size()) return false;
  return store_text_has_digest(file_text, header.digest);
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

// What a start left each writer, and the identity of the store file each
// path last got from a writer of this process.
struct Handed {
  std::mutex lock;
  std::map<fs::path, StoreJournal> journals;
  std::map<fs::path, StoreFileIdentity> written_here;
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

fs::path store_journal_folding_path(const fs::path& store_path) {
  fs::path out = store_journal_path(store_path);
  out += ".folding";
  return out;
}

std::string store_pieces_digest(const std::vector<std::string_view>& pieces) {
  return xxh3_128_pieces_hex(std::span<const std::string_view>(pieces));
}

std::string store_text_digest(std::string_view text) { return xxh3_128_text_hex(text); }

bool store_text_has_digest(std::string_view text, std::string_view digest) {
  // A journal of form 2 names its file by SHA-256 (empty, and so matching
  // nothing, should SHA-256 be unavailable).
  if (digest.size() == kSha256DigestLength) return sha256_text_hex(text) == digest;
  return digest.size() == kDigestLength && store_text_digest(text) == digest;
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
  if (journal.earlier_form) return Error{"the journal is of the earlier form; it is folded first"};
  // The file's digest, from its text, before the first record names it.
  if (journal.file_digest.empty() && journal.journal_bytes == 0 && journal.text)
    journal.file_digest = store_text_digest(*journal.text);
  if (journal.file_digest.empty()) return Error{"the writer does not know the store file's bytes"};
  switch (store_file_still_known(journal, store_path)) {
    case StoreFileStill::known: break;
    case StoreFileStill::replaced: return Error{kStoreFileReplacedText};
    case StoreFileStill::written_here: return Error{"the store file was written by another state of this process"};
    case StoreFileStill::gone: return Error{"the store file is gone"};
  }
  const fs::path path = store_journal_path(store_path);
  std::string bytes;
  if (journal.journal_bytes == 0) bytes = journal_header(journal.file, journal.file_digest);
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
  // continue must be as long as this writer left it (its records and the
  // room after them).
  const uint64_t file_bytes = journal.journal_bytes == 0 ? 0 : journal.file_bytes;
  if (journal.journal_bytes == 0) {
    if (st.st_size != 0 && ::ftruncate(fd, 0) != 0)
      return Error{"cannot empty " + path.string() + ": " + std::strerror(errno)};
  } else if (static_cast<uint64_t>(st.st_size) != file_bytes) {
    return Error{path.string() + " was changed by another writer"};
  }
  const uint64_t end = journal.journal_bytes + bytes.size();
  // Past the file's end: room for the records after it, written now.
  uint64_t written_to = file_bytes;
  const size_t record_bytes = bytes.size();
  if (end > file_bytes) {
    written_to = (end + kStoreJournalRoomBytes - 1) / kStoreJournalRoomBytes * kStoreJournalRoomBytes;
    bytes.append(static_cast<size_t>(written_to - end), '\0');
  }
  auto write_from_end = [&](std::string_view out) -> Status {
    if (::lseek(fd, static_cast<off_t>(journal.journal_bytes), SEEK_SET) < 0)
      return Error{"cannot seek in " + path.string() + ": " + std::strerror(errno)};
    return write_all_to_fd(fd, out);
  };
  Status written = write_from_end(bytes);
  if (!written.ok() && bytes.size() > record_bytes && ::ftruncate(fd, static_cast<off_t>(file_bytes)) == 0) {
    // A disk with no space for the room may still take the record alone.
    written = write_from_end(std::string_view(bytes).substr(0, record_bytes));
    written_to = end;
  }
  if (written.ok() && ::fdatasync(fd) != 0)
    written = Error{"cannot flush " + path.string() + ": " + std::strerror(errno)};
  if (!written.ok()) {
    // What was written of the record is cut off, so a later record never
    // follows a torn one; should that fail, the next append starts afresh
    // (after a whole write).
    if (::ftruncate(fd, static_cast<off_t>(journal.journal_bytes)) != 0) journal.journal_bytes = 0;
    journal.file_bytes = journal.journal_bytes;
    return written;
  }
  if (journal.journal_bytes == 0) (void)sync_folder(path.parent_path());
  journal.file_bytes = written_to;
  journal.journal_bytes = end;
  journal.records += 1;
  journal.text.reset();
  return ok_status();
}

namespace {

void note_written_here(const fs::path& store_path) {
  auto file = store_file_identity(store_path);
  if (!file.ok()) return;
  std::lock_guard<std::mutex> hold(handed().lock);
  handed().written_here[store_path] = *file;
}

bool last_written_here(const fs::path& store_path, const StoreFileIdentity& file) {
  std::lock_guard<std::mutex> hold(handed().lock);
  auto it = handed().written_here.find(store_path);
  return it != handed().written_here.end() && it->second == file;
}

}  // namespace

StoreFileStill store_file_still_known(StoreJournal& journal, const fs::path& store_path) {
  journal.file_replaced = false;
  // No file there (or no regular file: writing there fails by itself).
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(store_path, ec))) return StoreFileStill::gone;
  auto file = store_file_identity(store_path);
  if (!file.ok()) return StoreFileStill::gone;
  if (journal.file.inode == 0 && journal.file_digest.empty()) return StoreFileStill::gone;
  if (*file == journal.file) return StoreFileStill::known;
  // Touched, or copied back: the same bytes still.
  if (!journal.file_digest.empty() && file->size == journal.file.size) {
    auto text = read_file_text(store_path);
    if (text.ok() && store_text_has_digest(*text, journal.file_digest)) {
      journal.file = *file;
      return StoreFileStill::known;
    }
  }
  if (last_written_here(store_path, *file)) return StoreFileStill::written_here;
  journal.file_replaced = true;
  std::fprintf(stderr, "[Zarvo] store file %s was replaced by another program; it is not written over\n",
               store_path.c_str());
  return StoreFileStill::replaced;
}

Status set_store_journal_aside_for_fold(const fs::path& store_path) {
  const fs::path path = store_journal_path(store_path);
  const fs::path folding = store_journal_folding_path(store_path);
  std::error_code ec;
  if (!fs::exists(path, ec)) return ok_status();
  // A second name, not a move: a copy of the folder made while the fold runs
  // (`cp -a`, a sync tool) that found the journal by its name finds it there
  // until the fold has ended, beside whichever store file it copies.
  fs::remove(folding, ec);
  if (::link(path.c_str(), folding.c_str()) != 0) {
    // A file system without links: moved aside.
    fs::rename(path, folding, ec);
    if (ec) return Error{"cannot set " + path.string() + " aside: " + io_error_text(ec)};
  }
  return sync_folder(path.parent_path());
}

void take_back_store_journal_from_fold(const fs::path& store_path) {
  const fs::path path = store_journal_path(store_path);
  const fs::path folding = store_journal_folding_path(store_path);
  std::error_code ec;
  if (fs::exists(path, ec)) fs::remove(folding, ec);
  else fs::rename(folding, path, ec);
}

FoldRenames rename_folded_store_in(StoreJournal& journal, const fs::path& store_path, const fs::path& temp,
                                   std::string file_digest, const std::function<void()>& between) {
  FoldRenames out;
  std::error_code rm;
  out.named = set_store_journal_aside_for_fold(store_path);
  if (!out.named.ok()) {
    fs::remove(temp, rm);
    return out;
  }
  if (between) between();
  std::error_code ec;
  fs::rename(temp, store_path, ec);
  if (ec) {
    fs::remove(temp, rm);
    take_back_store_journal_from_fold(store_path);
    out.renamed = Error{io_error_text(ec)};
    return out;
  }
  (void)sync_folder_entries(store_path.parent_path());
  if (between) between();
  out.restarted = restart_store_journal(journal, store_path, std::move(file_digest));
  return out;
}

Status restart_store_journal(StoreJournal& journal, const fs::path& store_path, std::string file_digest) {
  journal.text.reset();
  journal.journal_bytes = 0;
  journal.file_bytes = 0;
  journal.records = 0;
  journal.earlier_form = false;
  journal.file_digest = std::move(file_digest);
  std::error_code ec;
  fs::remove(store_journal_path(store_path), ec);
  fs::remove(store_journal_folding_path(store_path), ec);
  auto file = store_file_identity(store_path);
  if (!file.ok()) {
    journal.file = {};
    journal.file_digest.clear();
    return Error{file.error()};
  }
  journal.file = *file;
  note_written_here(store_path);
  return ok_status();
}

ReplayedStore replay_store_journal_bytes(std::string file_text, const StoreFileIdentity& file, std::string_view bytes) {
  ReplayedStore out;
  if (bytes.empty()) {
    out.text = std::move(file_text);
    return out;
  }
  const std::optional<JournalHeader> header = read_header(bytes);
  if (!header) {
    out.text = std::move(file_text);
    // A whole header of a form this build does not know is kept; one cut
    // short was written with the first record, never answered.
    if (bytes.starts_with(kHeaderStart) && bytes.find('\n') != std::string_view::npos) out.unmatched = true;
    else out.torn = true;
    return out;
  }
  out.earlier_form = header->earlier_form;
  out.file_digest = header->digest;
  const bool matched = header_names_file(*header, file, file_text);
  // The records are applied to pieces of the file's text and the journal's
  // bytes, and the text is put together once at the end; a journal of
  // other bytes has its records counted only.
  TextPieceTree text(matched ? std::string_view(file_text) : std::string_view());
  size_t at = header->length;
  out.journal_bytes = at;
  uint64_t records = 0;
  while (at < bytes.size()) {
    if (bytes.substr(at, 2) != "R ") {
      if (bytes.find_first_not_of('\0', at) == std::string_view::npos) out.room = true;
      else out.torn = true;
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
    if (fnv1a(payload) != head[1] || (matched && !apply_record(text, payload))) {
      out.torn = true;
      break;
    }
    at = cursor + head[0];
    out.journal_bytes = at;
    records += 1;
  }
  if (!matched) {
    out.unmatched = true;
    out.unmatched_records = records;
    out.journal_bytes = 0;
    out.torn = false;
    out.file_digest.clear();
    out.text = std::move(file_text);
    return out;
  }
  out.records = records;
  out.text = out.records > 0 ? text.text() : std::move(file_text);
  return out;
}

ReplayedStore replay_store_journal(const fs::path& store_path, std::string file_text) {
  auto file = store_file_identity(store_path);
  auto bytes = read_file_text(store_journal_path(store_path));
  if (!file.ok() || !bytes.ok()) {
    ReplayedStore out;
    out.text = std::move(file_text);
    out.unmatched = bytes.ok() && !bytes->empty();
    return out;
  }
  return replay_store_journal_bytes(std::move(file_text), *file, *bytes);
}

namespace {

// Whether the journal holds the bytes of its folding name: the same file
// (the fold's second name) or, in a copy of the folder, equal bytes.
bool journal_is_the_folding_one(const fs::path& store_path, const std::string& folding_bytes) {
  struct stat journal {
  }, folding{};
  if (::stat(store_journal_path(store_path).c_str(), &journal) == 0 &&
      ::stat(store_journal_folding_path(store_path).c_str(), &folding) == 0 && journal.st_dev == folding.st_dev &&
      journal.st_ino == folding.st_ino)
    return true;
  auto bytes = read_file_text(store_journal_path(store_path));
  return bytes.ok() && *bytes == folding_bytes;
}

// A fold names its journal "<journal>.folding" too before it renames its
// file in. Left beside the file it continues, the fold was cut short: it is
// the journal again. Beside another file the fold ended, and the journal of
// the same bytes (the fold's, still named so) goes with it. One beside a
// journal of other bytes is an older one: removed.
void take_back_fold_cut_short(const fs::path& store_path, std::string_view file_text) {
  const fs::path folding = store_journal_folding_path(store_path);
  auto bytes = read_file_text(folding);
  if (!bytes.ok()) return;
  auto file = store_file_identity(store_path);
  const std::optional<JournalHeader> header = read_header(*bytes);
  const bool names_file = file.ok() && header && header_names_file(*header, *file, file_text);
  std::error_code ec;
  const bool journal_too = fs::exists(store_journal_path(store_path), ec);
  if (journal_too) {
    if (!names_file && journal_is_the_folding_one(store_path, *bytes)) {
      fs::remove(store_journal_path(store_path), ec);
      std::fprintf(stderr, "[Zarvo] store journal: a fold that ended is tidied away\n");
    }
    fs::remove(folding, ec);
    return;
  }
  if (names_file) {
    fs::rename(folding, store_journal_path(store_path), ec);
    if (!ec) {
      std::fprintf(stderr, "[Zarvo] store journal: a fold cut short is taken back\n");
      return;
    }
  }
  fs::remove(folding, ec);
}

// "<journal>.kept-<millis>": a journal whose changes the store file lacks,
// kept for the person to recover.
fs::path keep_journal_aside(const fs::path& store_path) {
  fs::path kept = store_journal_path(store_path);
  kept += ".kept-" + now_millis_text();
  std::error_code ec;
  fs::rename(store_journal_path(store_path), kept, ec);
  return ec ? store_journal_path(store_path) : kept;
}

}  // namespace

std::shared_ptr<const std::string> load_store_journal(const fs::path& store_path, std::string file_text) {
  take_back_fold_cut_short(store_path, file_text);
  ReplayedStore replayed = replay_store_journal(store_path, std::move(file_text));
  const fs::path path = store_journal_path(store_path);
  std::error_code ec;
  if (replayed.unmatched) {
    // Never applied to bytes it does not continue, never thrown away.
    const fs::path kept = keep_journal_aside(store_path);
    std::fprintf(stderr,
                 "[Zarvo] store journal: it continues other bytes than the store file's; its %llu changes are not "
                 "in the store, kept aside as %s\n",
                 static_cast<unsigned long long>(replayed.unmatched_records), kept.c_str());
  } else if (replayed.torn && replayed.records == 0) {
    fs::remove(path, ec);
    replayed.journal_bytes = 0;
  } else if (replayed.torn || replayed.room) {
    fs::resize_file(path, replayed.journal_bytes, ec);
    if (ec) replayed.journal_bytes = 0;
  }
  if (replayed.records > 0 || replayed.torn)
    std::fprintf(stderr, "[Zarvo] store journal: %llu changes replayed%s\n",
                 static_cast<unsigned long long>(replayed.records),
                 replayed.torn ? ", a record cut short dropped" : "");
  StoreJournal journal;
  journal.journal_bytes = replayed.journal_bytes;
  journal.file_bytes = replayed.journal_bytes;
  journal.records = replayed.records;
  journal.earlier_form = replayed.earlier_form && replayed.journal_bytes > 0;
  if (journal.journal_bytes > 0) journal.file_digest = replayed.file_digest;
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
  fs::remove(store_journal_folding_path(store_path), ec);
  note_written_here(store_path);
}

}  // namespace zarvo
