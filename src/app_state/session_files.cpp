// Reading and writing the session files beside the store.
#include "app_state/session_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "app_state/file_lock_table.h"
#include "app_state/session_file_names.h"
#include "app_state/session_index_cache.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/written_file_digests.h"
#include "json/json_reader.h"
#include "records/stored_text_check.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kSessionsFolderLimit = 524288000;  // 500 MiB

// The size of each sessions folder as last counted, plus the size of every
// session file written since, so a save knows without counting whether
// pruning may be due; the folder is counted again whenever this reaches the
// limit.
// Never destroyed: the store writer may still run while the process ends.
std::mutex& folder_sizes_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<fs::path, uintmax_t>& folder_sizes() {
  static auto* sizes = new std::map<fs::path, uintmax_t>;
  return *sizes;
}

void add_to_folder_size(const fs::path& dir, uintmax_t bytes) {
  std::lock_guard<std::mutex> guard(folder_sizes_lock());
  auto it = folder_sizes().find(dir.lexically_normal());
  if (it != folder_sizes().end()) it->second += bytes;
}

void set_folder_size(const fs::path& dir, uintmax_t bytes) {
  std::lock_guard<std::mutex> guard(folder_sizes_lock());
  folder_sizes()[dir.lexically_normal()] = bytes;
}

// The sizes of the regular files directly in `dir` (sub-folders and symbolic
// links count nothing, entries that cannot be read are skipped, a folder
// that cannot be listed counts 0). Each entry is looked up in the open
// folder, one probe per file.
uintmax_t regular_files_size(const fs::path& dir) {
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return 0;
  uintmax_t total = 0;
  const int fd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      total += static_cast<uintmax_t>(st.st_size);
  }
  ::closedir(listing);
  return total;
}

// The lines of a text, without their line breaks.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string session_file_entry_text(const SessionFileEntry& entry) {
  return std::visit([](const auto& record) { return record_entry_text(record); }, entry);
}

Result<std::optional<SessionFileEntry>> read_session_file_line(std::string_view line) {
  JsonReader reader(line);
  ZARVO_TRY_ASSIGN(Json value, reader.read_value());
  ZARVO_TRY_STATUS(reader.expect_end());
  if (!value.is_object()) return Error{"session file line is not an object"};
  auto type = value.find("type");
  if (type == value.end()) return Error{"missing field `type`"};
  if (!type->is_string()) return Error{"session file line's `type` is not a text"};
  const std::string& tag = type->get_ref<const std::string&>();
  Result<std::optional<SessionFileEntry>> out = std::optional<SessionFileEntry>{};
  // Each alternative of the entry names its own tag.
  [&]<size_t... I>(std::index_sequence<I...>) {
    auto try_one = [&]<size_t N>(std::integral_constant<size_t, N>) {
      using T = std::variant_alternative_t<N, SessionFileEntry>;
      if (tag != T::record_entry_tag) return;
      auto record = read_record_value<T>(value);
      if (!record.ok()) out = std::move(record).take_error();
      else out = std::optional<SessionFileEntry>{SessionFileEntry{std::in_place_index<N>, std::move(record).value()}};
    };
    (try_one(std::integral_constant<size_t, I>{}), ...);
  }
  (std::make_index_sequence<std::variant_size_v<SessionFileEntry>>{});
  return out;
}

Result<fs::path> ensure_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return dir;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  // mkdir gives the mode at creation, so the folder is never open to others.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Error{io_error_text(std::error_code(errno, std::generic_category()))};
  if (!fs::is_directory(dir, ec))
    return Error{io_error_text(ec ? ec : std::make_error_code(std::errc::not_a_directory))};
  return dir;
}

Result<fs::path> store_parent_dir(const fs::path& store_path) {
  fs::path parent = store_path.parent_path();
  if (parent.empty()) return Error{"Zarvo store root is unavailable"};
  return ensure_private_dir(parent);
}

Result<fs::path> ensure_sessions_dir(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path parent, store_parent_dir(store_path));
  return ensure_private_dir(parent / "sessions");
}

Result<fs::path> ensure_session_artifacts_dir(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path parent, store_parent_dir(store_path));
  return ensure_private_dir(parent / "session-artifacts");
}

Result<fs::path> session_file_path(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_sessions_dir(store_path));
  return session_runtime_file_path(dir, session_id, "jsonl");
}

Result<fs::path> archived_session_file_path(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path parent, store_parent_dir(store_path));
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_private_dir(parent / "archived"));
  return session_runtime_file_path(dir, session_id, "jsonl");
}

Result<fs::path> session_index_path(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_sessions_dir(store_path));
  return dir / "index.json";
}

Result<std::vector<SessionIndexEntry>> read_session_index(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path path, session_index_path(store_path));
  return read_cached_session_index(path);
}

Status visit_session_index(const fs::path& store_path,
                           const std::function<void(const std::vector<IndexedSessionEntry>&)>& visit) {
  ZARVO_TRY_ASSIGN(fs::path path, session_index_path(store_path));
  return visit_cached_session_index_once(path, visit);
}

Status write_session_index(const fs::path& store_path, const std::vector<SessionIndexEntry>& entries) {
  ZARVO_TRY_ASSIGN(fs::path path, session_index_path(store_path));
  return write_cached_session_index(path, entries, kStoredFileMode);
}

void read_session_index_ahead(const fs::path& index_path) {
  (void)visit_cached_session_index(index_path, [](const std::vector<IndexedSessionEntry>&) {});
}

Status change_session_index_entries(
    const fs::path& store_path, const std::function<bool(std::vector<IndexedSessionEntry>&, bool read_anew)>& change) {
  ZARVO_TRY_ASSIGN(fs::path path, session_index_path(store_path));
  return change_cached_session_index(path, kStoredFileMode, change);
}

Status change_session_index(const fs::path& store_path,
                            const std::function<void(std::vector<SessionIndexEntry>&)>& change) {
  ZARVO_TRY_ASSIGN(fs::path path, session_index_path(store_path));
  auto held = lock_file_path(path);
  // An index that cannot be read counts as empty.
  std::vector<SessionIndexEntry> entries;
  if (auto read = read_session_index(store_path); read.ok()) entries = std::move(read).value();
  change(entries);
  return write_session_index(store_path, entries);
}

Status write_session_file(const fs::path& store_path, const std::string& session_id,
                          const std::vector<SessionFileEntry>& entries) {
  ZARVO_TRY_ASSIGN(fs::path path, session_file_path(store_path, session_id));
  std::string text;
  for (const auto& entry : entries) {
    std::string line = session_file_entry_text(entry);
    // A line its reader would refuse never replaces a readable file.
    if (!json_text_readable_depth(line)) return Error{"session file line is nested beyond the reader's budget"};
    text += line;
    text.push_back('\n');
  }
  auto held = lock_file_path(path);
  ZARVO_TRY_STATUS(write_file_when_changed(path, text, kStoredFileMode));
  add_to_folder_size(path.parent_path(), text.size());
  return ok_status();
}

Result<std::vector<SessionFileEntry>> read_session_file(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path path, session_file_path(store_path, session_id));
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::vector<SessionFileEntry>{};
  ZARVO_TRY_ASSIGN(std::string text, read_file_text(path));
  std::vector<SessionFileEntry> entries;
  for (std::string_view line : text_lines(text)) {
    if (trim_text(line).empty()) continue;
    ZARVO_TRY_ASSIGN(auto entry, read_session_file_line(line));
    if (entry) entries.push_back(std::move(*entry));
  }
  return entries;
}

namespace {

// Writes one group's artifacts file and answers its path.
Result<fs::path> write_artifacts_file(const fs::path& dir, const PersistedSessionArtifacts& group) {
  ZARVO_TRY_ASSIGN(fs::path path, session_runtime_file_path(dir, group.session_id, "json"));
  // A file whose records are unchanged is left alone, so it keeps the
  // `updatedAt` of the save that last changed it.
  PersistedSessionArtifacts unstamped = group;
  unstamped.updated_at.clear();
  std::string content = record_text(unstamped);
  auto held = lock_file_path(path);
  if (!file_holds_recorded_bytes(path, content))
    ZARVO_TRY_STATUS(write_file_when_changed(path, record_text(group), kStoredFileMode, content));
  return path;
}

}  // namespace

Status write_changed_session_artifacts(const fs::path& store_path, const std::vector<PersistedSessionArtifacts>& groups,
                                       const std::set<std::string>& changed_session_ids,
                                       const std::set<std::string>& kept_session_ids) {
  if (groups.empty() && changed_session_ids.empty()) return ok_status();
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_session_artifacts_dir(store_path));
  std::set<std::string> written;
  for (const auto& group : groups) {
    ZARVO_TRY_ASSIGN(fs::path path, write_artifacts_file(dir, group));
    (void)path;
    written.insert(group.session_id);
  }
  for (const auto& id : changed_session_ids) {
    if (written.count(id) || kept_session_ids.count(id)) continue;
    auto sessions_file = session_file_path(store_path, id);
    std::error_code st;
    if (sessions_file.ok() && fs::exists(*sessions_file, st)) continue;
    ZARVO_TRY_ASSIGN(fs::path path, session_runtime_file_path(dir, id, "json"));
    std::error_code rm;
    fs::remove(path, rm);
  }
  return ok_status();
}

Status write_session_artifacts(const fs::path& store_path, const std::vector<PersistedSessionArtifacts>& groups,
                               const std::set<std::string>& kept_session_ids) {
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_session_artifacts_dir(store_path));
  std::set<fs::path> kept;
  for (const auto& id : kept_session_ids) {
    ZARVO_TRY_ASSIGN(fs::path path, session_runtime_file_path(dir, id, "json"));
    kept.insert(path);
  }
  for (const auto& group : groups) {
    ZARVO_TRY_ASSIGN(fs::path path, write_artifacts_file(dir, group));
    kept.insert(path);
  }
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Error{io_error_text(ec)};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Error{io_error_text(ec)};
    const fs::path& p = it->path();
    // A session whose file is still there keeps its artifacts too.
    std::error_code st;
    bool has_session_file = fs::exists(p.parent_path().parent_path() / "sessions" / (p.stem().string() + ".jsonl"), st);
    if (p.extension() == ".json" && !kept.count(p) && !has_session_file) {
      std::error_code rm;
      fs::remove(p, rm);
    }
  }
  if (ec) return Error{io_error_text(ec)};
  return ok_status();
}

namespace {

// The entries of the session files in `dir`, each from the file's own session
// line; an archived one (a file in "archived") is marked so, archived when its
// file last changed unless its session line has a time.
void add_session_file_entries(const fs::path& dir, bool archived, std::set<std::string>& seen,
                              std::vector<SessionIndexEntry>& entries) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".jsonl") continue;
    auto text = read_file_text(it->path());
    if (!text.ok()) continue;
    std::optional<ChatSessionRecord> session;
    int64_t messages = 0;
    // A damaged line is passed over: what the other lines hold still counts.
    for (std::string_view line : text_lines(*text)) {
      auto entry = read_session_file_line(line);
      if (!entry.ok() || !*entry) continue;
      if (auto* s = std::get_if<ChatSessionRecord>(&**entry); s && !session) session = *s;
      if (std::holds_alternative<ChatMessageRecord>(**entry)) ++messages;
    }
    if (!session || trim_text(session->id).empty()) continue;
    // A session whose file is in both folders is the live one.
    if (!seen.insert(session->id).second) continue;
    // A file in "sessions" is a session of the store: one the app archived
    // where it stands keeps its time.
    SessionIndexEntry entry = session_index_entry(*session, messages);
    if (archived) {
      entry.archived = true;
      if (!entry.archived_at) {
        std::error_code t;
        const auto changed = fs::last_write_time(it->path(), t);
        const int64_t millis = t ? now_millis()
                                 : std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::file_clock::to_sys(changed).time_since_epoch())
                                       .count();
        entry.archived_at = std::max<int64_t>(0, millis);
      }
    }
    entries.push_back(std::move(entry));
  }
}

}  // namespace

std::vector<SessionIndexEntry> rebuild_session_index(const fs::path& store_path) {
  std::vector<SessionIndexEntry> entries;
  std::set<std::string> seen;
  if (auto dir = ensure_sessions_dir(store_path); dir.ok()) add_session_file_entries(*dir, false, seen, entries);
  if (auto parent = store_parent_dir(store_path); parent.ok())
    add_session_file_entries(*parent / "archived", true, seen, entries);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return entries;
}

bool has_session_files(const fs::path& store_path) {
  auto parent = store_parent_dir(store_path);
  if (!parent.ok()) return false;
  for (const char* folder : {"sessions", "archived"}) {
    std::error_code ec;
    for (fs::directory_iterator it(*parent / folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".jsonl") return true;
  }
  return false;
}


void prune_session_files_when_due(const fs::path& store_path) {
  auto dir = ensure_sessions_dir(store_path);
  if (!dir.ok()) return;
  {
    std::lock_guard<std::mutex> guard(folder_sizes_lock());
    auto it = folder_sizes().find(dir->lexically_normal());
    if (it != folder_sizes().end() && it->second < kSessionsFolderLimit) return;
  }
  prune_session_files(store_path);
}

void prune_session_files(const fs::path& store_path) {
  auto dir = ensure_sessions_dir(store_path);
  if (!dir.ok()) return;
  uintmax_t total = regular_files_size(*dir);
  set_folder_size(*dir, total);
  if (total < kSessionsFolderLimit) return;
  auto index = read_session_index(store_path);
  if (!index.ok()) return;
  std::vector<SessionIndexEntry> candidates;
  for (const auto& e : *index)
    if (!e.archived) candidates.push_back(e);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.updated_at < b.updated_at; });
  uintmax_t removed = 0;
  std::set<std::string> reached;
  for (const auto& c : candidates) {
    uintmax_t left = total > removed ? total - removed : 0;
    if (left < kSessionsFolderLimit) break;
    reached.insert(c.id);
    auto path = session_file_path(store_path, c.id);
    if (!path.ok()) continue;
    std::error_code st;
    uintmax_t size = fs::file_size(*path, st);
    if (!st) removed += size;
    fs::remove(*path, st);
  }
  set_folder_size(*dir, total > removed ? total - removed : 0);
  auto index_path = session_index_path(store_path);
  if (!index_path.ok()) return;
  auto held = lock_file_path(*index_path);
  auto again = read_session_index(store_path);
  if (!again.ok()) return;
  std::vector<SessionIndexEntry> kept;
  for (auto& e : *again)
    if (!reached.count(e.id)) kept.push_back(std::move(e));
  (void)write_session_index(store_path, kept);
}

Result<std::vector<SessionFileEntry>> load_session_file_entries(const fs::path& store_path,
                                                                const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path path, session_file_path(store_path, session_id));
  ZARVO_TRY_ASSIGN(std::string text, read_file_text(path));
  std::vector<SessionFileEntry> entries;
  for (std::string_view line : text_lines(text)) {
    line = trim_view(line);
    if (line.empty()) continue;
    auto entry = read_session_file_line(line);
    if (!entry.ok()) {
      std::fprintf(stderr, "[Zarvo] skip malformed JSONL line in %s.jsonl: %s\n", session_file_stem(session_id).c_str(),
                   entry.error().c_str());
      continue;
    }
    if (*entry) entries.push_back(std::move(**entry));
  }
  return entries;
}

Result<std::vector<ChatMessageRecord>> read_session_file_messages(const fs::path& store_path,
                                                                  const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path path, session_file_path(store_path, session_id));
  ZARVO_TRY_ASSIGN(std::string text, read_file_text(path));
  std::vector<ChatMessageRecord> kept;
  std::set<std::string> kept_texts;
  for (std::string_view line : text_lines(text)) {
    line = trim_view(line);
    // Only the compact form the writer produces is looked at, so the other
    // lines are never parsed.
    if (line.empty() || line.find("\"type\":\"message\"") == std::string_view::npos) continue;
    auto value = parse_json_value(line);
    Result<ChatMessageRecord> message = value ? read_record_value<ChatMessageRecord>(*value)
                                              : Result<ChatMessageRecord>(Error{"line is not one JSON value"});
    if (!message.ok()) {
      std::fprintf(stderr, "[Zarvo] skip malformed message line in %s.jsonl: %s\n",
                   session_file_stem(session_id).c_str(), message.error().c_str());
      continue;
    }
    if (message->session_id != session_id || (message->role != "user" && message->role != "assistant")) continue;
    // Two messages stored in one millisecond share an id; only a copy equal
    // in whole repeats one kept before.
    if (!kept_texts.insert(record_text(*message)).second) continue;
    kept.push_back(std::move(message).value());
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.created_at < b.created_at; });
  return kept;
}

namespace {

// Moves the session's file (when it is there) and then sets the archived
// mark of its first index entry: the archiving time now, or none. The
// store's header, when given, is newer than the entry on disk (a rename
// may not have been saved yet): its title and other header members win.
Status move_and_mark(const fs::path& store_path, const std::string& session_id, const fs::path& from,
                     const fs::path& to, bool archived, const std::optional<SessionIndexEntry>& entry_if_missing) {
  std::error_code ec;
  if (fs::exists(from, ec)) {
    fs::rename(from, to, ec);
    if (ec) return Error{io_error_text(ec)};
  }
  return change_session_index(store_path, [&](std::vector<SessionIndexEntry>& entries) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == session_id; });
    if (it == entries.end()) {
      if (!entry_if_missing) return;
      entries.push_back(*entry_if_missing);
      it = entries.end() - 1;
    } else if (entry_if_missing) {
      // The message count stays the larger: the store may hold only the
      // rows loaded so far.
      const int64_t count = std::max(it->message_count, entry_if_missing->message_count);
      *it = *entry_if_missing;
      it->message_count = count;
    }
    it->archived = archived;
    it->archived_at = archived ? std::optional<int64_t>(std::max<int64_t>(0, now_millis())) : std::nullopt;
  });
}

}  // namespace

Status archive_session_file(const fs::path& store_path, const std::string& session_id,
                            const std::optional<SessionIndexEntry>& entry_if_missing) {
  ZARVO_TRY_ASSIGN(fs::path live, session_file_path(store_path, session_id));
  ZARVO_TRY_ASSIGN(fs::path archived, archived_session_file_path(store_path, session_id));
  return move_and_mark(store_path, session_id, live, archived, true, entry_if_missing);
}

Status unarchive_session_file(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path archived, archived_session_file_path(store_path, session_id));
  ZARVO_TRY_ASSIGN(fs::path live, session_file_path(store_path, session_id));
  return move_and_mark(store_path, session_id, archived, live, false, std::nullopt);
}

Status delete_session_file(const fs::path& store_path, const std::string& session_id) {
  std::error_code ec;
  ZARVO_TRY_ASSIGN(fs::path live, session_file_path(store_path, session_id));
  if (fs::exists(live, ec)) {
    fs::remove(live, ec);
    if (ec) return Error{io_error_text(ec)};
  }
  ZARVO_TRY_ASSIGN(fs::path archived, archived_session_file_path(store_path, session_id));
  if (fs::exists(archived, ec)) {
    fs::remove(archived, ec);
    if (ec) return Error{io_error_text(ec)};
  }
  return change_session_index(store_path, [&](std::vector<SessionIndexEntry>& entries) {
    std::erase_if(entries, [&](const auto& e) { return e.id == session_id; });
  });
}

}  // namespace zarvo
