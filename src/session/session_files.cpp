// Reading and writing the session files beside the store.
#include "session/session_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "json/json_reader.h"
#include "records/stored_text_check.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kSessionsFolderLimit = 524288000;  // 500 MiB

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
  if (type == value.end() || !type->is_string()) return Error{"session file line has no type"};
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
  }(std::make_index_sequence<std::variant_size_v<SessionFileEntry>>{});
  return out;
}

Result<fs::path> ensure_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return dir;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  // mkdir gives the mode at creation, so the folder is never open to others.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Error{io_error_text(std::error_code(errno, std::generic_category()))};
  if (!fs::is_directory(dir, ec)) return Error{io_error_text(ec ? ec : std::make_error_code(std::errc::not_a_directory))};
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
  return dir / (sanitize_file_name(session_id) + ".jsonl");
}

Result<std::vector<SessionIndexEntry>> read_session_index(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_sessions_dir(store_path));
  ZARVO_TRY_ASSIGN(std::string text, read_file_text(dir / "index.json"));
  return read_json_text_as<std::vector<SessionIndexEntry>>(text);
}

Status write_session_index(const fs::path& store_path, const std::vector<SessionIndexEntry>& entries) {
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_sessions_dir(store_path));
  return write_file_replacing(dir / "index.json", dir / "index.json.tmp", to_pretty_text(entries), false,
                              kStoredFileMode);
}

Status write_session_file(const fs::path& store_path, const std::string& session_id,
                          const std::vector<SessionFileEntry>& entries) {
  ZARVO_TRY_ASSIGN(fs::path path, session_file_path(store_path, session_id));
  fs::path temp = path;
  temp.replace_extension("jsonl.tmp");
  std::string text;
  for (const auto& entry : entries) {
    std::string line = session_file_entry_text(entry);
    // A line its reader would refuse never replaces a readable file.
    if (!json_text_readable_depth(line)) return Error{"session file line is nested beyond the reader's budget"};
    text += line;
    text.push_back('\n');
  }
  return write_file_replacing(path, temp, text, false, kStoredFileMode);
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

Status write_session_artifacts(const fs::path& store_path, const std::vector<PersistedSessionArtifacts>& groups,
                               const std::set<std::string>& kept_session_ids) {
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_session_artifacts_dir(store_path));
  std::set<fs::path> kept;
  for (const auto& id : kept_session_ids) kept.insert(dir / (sanitize_file_name(id) + ".json"));
  for (const auto& group : groups) {
    fs::path path = dir / (sanitize_file_name(group.session_id) + ".json");
    // Artifacts are rewritten whole; the rename keeps a failed write from
    // leaving half a file behind.
    ZARVO_TRY_STATUS(write_file_atomic(path, record_text(group), kStoredFileMode));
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

std::vector<SessionIndexEntry> rebuild_session_index(const fs::path& store_path) {
  std::vector<SessionIndexEntry> entries;
  auto dir = ensure_sessions_dir(store_path);
  if (!dir.ok()) return entries;
  std::error_code ec;
  for (fs::directory_iterator it(*dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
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
    SessionIndexEntry e = session_index_entry(*session, messages);
    e.archived = session->archived;
    e.archived_at = session->archived_at;
    entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return entries;
}

void prune_session_files(const fs::path& store_path) {
  auto dir = ensure_sessions_dir(store_path);
  if (!dir.ok()) return;
  uintmax_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(*dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code st;
    if (it->is_symlink(st) || !it->is_regular_file(st)) continue;
    uintmax_t size = it->file_size(st);
    if (!st) total += size;
  }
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
  auto again = read_session_index(store_path);
  if (!again.ok()) return;
  std::vector<SessionIndexEntry> kept;
  for (auto& e : *again)
    if (!reached.count(e.id)) kept.push_back(std::move(e));
  (void)write_session_index(store_path, kept);
}

Status delete_session_runtime_files(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path parent, store_parent_dir(store_path));
  std::string name = sanitize_file_name(session_id);
  std::error_code ec;
  fs::remove(parent / "session-transcripts" / (name + ".jsonl"), ec);
  if (ec) return Error{io_error_text(ec)};
  fs::remove(parent / "session-bundles" / (name + ".json"), ec);
  if (ec) return Error{io_error_text(ec)};
  return ok_status();
}

Result<fs::path> archived_session_file_path(const fs::path&, const std::string&) {
  return Error{"archived session files are not available yet"};
}
Result<std::vector<SessionFileEntry>> load_session_file_entries(const fs::path&, const std::string&) {
  return Error{"loading session file entries is not available yet"};
}
Result<std::vector<ChatMessageRecord>> read_session_file_messages(const fs::path&, const std::string&) {
  return Error{"reading session file messages is not available yet"};
}
Status archive_session_file(const fs::path&, const std::string&) { return Error{"archiving is not available yet"}; }
Status unarchive_session_file(const fs::path&, const std::string&) { return Error{"unarchiving is not available yet"}; }
Status delete_session_file(const fs::path&, const std::string&) { return Error{"deleting is not available yet"}; }

}  // namespace zarvo
