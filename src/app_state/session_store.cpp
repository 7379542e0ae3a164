// The session part of a store save and of the start-up load.
#include "app_state/session_store.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "app_state/file_lock_table.h"
#include "app_state/session_files.h"
#include "app_state/session_index_cache.h"
#include "app_state/session_removals.h"
#include "app_state/session_rows.h"
#include "app_state/store_access.h"
#include "core/atomic_file.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

bool file_exists(const fs::path& store_path, const std::string& session_id) {
  auto path = session_file_path(store_path, session_id);
  std::error_code ec;
  return path.ok() && fs::exists(*path, ec);
}

// The file's rows come before the group's; a file that cannot be read is kept
// aside rather than replaced by what memory alone holds.
void merge_file_into(const fs::path& store_path, SessionRowGroup& group, AppStore& copy) {
  auto existing = read_session_file(store_path, group.session_id);
  if (existing.ok()) {
    merge_session_file_rows(group, copy, *existing);
  } else if (auto path = session_file_path(store_path, group.session_id); path.ok()) {
    auto aside = move_aside_corrupt(*path);
    if (aside.ok())
      std::fprintf(stderr, "[Zarvo] session file %s could not be read; kept as %s\n", path->string().c_str(),
                   aside->string().c_str());
  }
}

bool has_context_rows(const AppStore& store, const std::string& session_id) {
  return std::any_of(store.session_context_records.begin(), store.session_context_records.end(),
                     [&](const auto& row) { return row.session_id == session_id; });
}

// The artifacts files of a store without an index; none at all when any of
// them cannot be listed, read or parsed.
std::optional<std::vector<PersistedSessionArtifacts>> read_all_artifacts(const fs::path& store_path) {
  auto dir = ensure_session_artifacts_dir(store_path);
  if (!dir.ok()) return std::vector<PersistedSessionArtifacts>{};
  std::vector<PersistedSessionArtifacts> taken;
  std::error_code ec;
  for (fs::directory_iterator it(*dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    auto bytes = read_file_text(it->path());
    if (!bytes.ok()) return std::nullopt;
    auto artifact = read_json_text_as<PersistedSessionArtifacts>(*bytes);
    if (!artifact.ok()) return std::nullopt;
    if (trim_text(artifact->session_id).empty()) continue;
    taken.push_back(std::move(artifact).value());
  }
  if (ec) return std::nullopt;
  std::stable_sort(taken.begin(), taken.end(),
                   [](const auto& a, const auto& b) { return a.session_id < b.session_id; });
  return taken;
}

// Keeps an unreadable file or folder from being replaced by the next save.
void keep_aside(const fs::path& path, const char* what) {
  auto aside = move_aside_corrupt(path);
  if (aside.ok()) std::fprintf(stderr, "[Zarvo] %s could not be read; kept as %s\n", what, aside->string().c_str());
}

}  // namespace


namespace {

// Writes one session's file as a save does and answers its index entry.
// `group` holds its grouped rows (null when none is in the copy); `earlier`
// is the message count of its entry in the index before the save.
SessionIndexEntry save_session_file(AppStore& copy, const fs::path& store_path, const ChatSessionRecord& s,
                                    SessionRowGroup* group, int64_t earlier) {
  const bool contexts = has_context_rows(copy, s.id);
  const bool exists = file_exists(store_path, s.id);
  if (!group && !contexts && !session_records_whole(copy, s.id)) {
    // Nothing of the session is in memory: its file stays as it is. (A
    // session held whole without rows, a cleared one, is written empty.)
    if (!exists) (void)write_session_file(store_path, s.id, session_file_lines(s, nullptr, copy));
    return session_index_entry(s, earlier);
  }
  // Rows kept only in the file (context rows alone in memory) come back
  // into the file but give the session no artifacts file.
  SessionRowGroup file_only;
  file_only.session_id = s.id;
  SessionRowGroup& rows = group ? *group : file_only;
  if (!session_records_whole(copy, s.id) && exists) merge_file_into(store_path, rows, copy);
  dedupe_session_artifacts(rows);
  (void)write_session_file(store_path, s.id, session_file_lines(s, &rows, copy));
  int64_t message_count = earlier;
  if (group || exists) message_count = static_cast<int64_t>(rows.chat_messages.size());
  return session_index_entry(s, message_count);
}

// A session deleted or archived after the copy was taken is not written
// again: its removal has dealt with its file and index entry.
// Answers the ids it dropped.
std::set<std::string> drop_sessions_removed_after_copy(AppStore& copy, std::vector<SessionRowGroup>& groups,
                                                       const fs::path& store_path) {
  const uint64_t epoch = copy.whole_session_records.removal_epoch;
  std::set<std::string> dropped;
  auto removed = [&](const std::string& id) {
    if (!session_removed_after(store_path, id, epoch)) return false;
    dropped.insert(id);
    return true;
  };
  std::erase_if(copy.chat_sessions, [&](const ChatSessionRecord& s) { return removed(s.id); });
  std::erase_if(groups, [&](const SessionRowGroup& g) { return removed(g.session_id); });
  return dropped;
}

std::map<std::string, SessionRowGroup*> groups_by_id(std::vector<SessionRowGroup>& groups) {
  std::map<std::string, SessionRowGroup*> by_id;
  for (auto& g : groups) by_id.emplace(g.session_id, &g);
  return by_id;
}

SessionRowGroup* group_of(const std::map<std::string, SessionRowGroup*>& by_id, const std::string& id) {
  auto found = by_id.find(id);
  return found == by_id.end() ? nullptr : found->second;
}

// Where the entries of one session stand in the index.
struct EntryPositions {
  // The first entry of the id that is not archived: the one a save replaces.
  std::optional<size_t> live;
  // Every entry of the id, in order.
  std::vector<size_t> all;
};

EntryPositions entry_positions(const std::vector<IndexedSessionEntry>& entries, const std::string& id) {
  EntryPositions found;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].entry.id != id) continue;
    found.all.push_back(i);
    if (!found.live && !entries[i].entry.archived) found.live = i;
  }
  return found;
}

}  // namespace

std::vector<PersistedSessionArtifacts> write_session_store(AppStore& copy, const fs::path& store_path,
                                                           std::set<std::string>* index_ids) {
  std::vector<SessionRowGroup> groups = group_session_rows(copy);
  drop_sessions_removed_after_copy(copy, groups, store_path);
  auto group_by_id = groups_by_id(groups);

  std::vector<ChatSessionRecord> sessions = std::move(copy.chat_sessions);
  copy.chat_sessions.clear();

  // Between reading the index and writing it no other change of the index
  // may run, or its change would be lost.
  auto index_path = session_index_path(store_path);
  std::unique_lock<std::mutex> held;
  if (index_path.ok()) held = lock_file_path(*index_path);

  std::map<std::string, int64_t> old_counts;
  std::vector<SessionIndexEntry> archived;
  if (auto old = read_session_index(store_path); old.ok()) {
    for (auto& e : *old) {
      old_counts[e.id] = e.message_count;
      if (e.archived) archived.push_back(std::move(e));
    }
  }

  std::vector<SessionIndexEntry> index;
  index.reserve(sessions.size() + archived.size());
  std::set<std::string> in_store;
  {
    // Session files written for the first time (a store laid out anew, of
    // thousands of sessions) are flushed by one sync before the index lists
    // them; the store file that still holds their rows is written after.
    NewFilesSyncedTogether new_files;
    for (const auto& s : sessions) {
      in_store.insert(s.id);
      int64_t message_count = 0;
      if (auto oc = old_counts.find(s.id); oc != old_counts.end()) message_count = oc->second;
      index.push_back(save_session_file(copy, store_path, s, group_of(group_by_id, s.id), message_count));
    }
    if (Status synced = new_files.sync(); !synced.ok())
      std::fprintf(stderr, "[Zarvo] session files could not be synced: %s\n", synced.error().c_str());
  }
  // Groups of sessions outside the store are still written as artifacts.
  for (auto& g : groups)
    if (!in_store.count(g.session_id)) dedupe_session_artifacts(g);

  // Archived sessions are never in memory; their entries stay until they are
  // unarchived or deleted.
  for (auto& e : archived)
    if (!in_store.count(e.id)) index.push_back(std::move(e));
  copy.session_context_records.clear();
  if (index_ids)
    for (const auto& e : index) index_ids->insert(e.id);
  (void)write_session_index(store_path, index);
  if (held.owns_lock()) held.unlock();
  prune_session_files(store_path);
  return groups;
}

std::optional<std::vector<PersistedSessionArtifacts>> write_changed_sessions(AppStore& copy, const fs::path& store_path,
                                                                             const std::set<std::string>& changed,
                                                                             std::set<std::string>& index_ids) {
  // No session changed: nothing of the session files is looked at.
  if (changed.empty()) return std::vector<PersistedSessionArtifacts>{};
  std::vector<SessionRowGroup> groups = group_session_rows(copy);
  // Their removal has dealt with their files and index entries.
  const std::set<std::string> removed_since = drop_sessions_removed_after_copy(copy, groups, store_path);
  auto group_by_id = groups_by_id(groups);
  std::vector<ChatSessionRecord> sessions = std::move(copy.chat_sessions);
  copy.chat_sessions.clear();
  std::set<std::string> in_store;
  for (const auto& s : sessions) in_store.insert(s.id);

  auto index_path = session_index_path(store_path);
  if (!index_path.ok()) return std::nullopt;
  auto held = lock_file_path(*index_path);
  bool known = true;
  Status changed_index =
      change_session_index_entries(store_path, [&](std::vector<IndexedSessionEntry>& entries, bool read_anew) {
        // An index this process did not write or read last may lack sessions
        // this save does not know of: only a whole save makes it again.
        if (read_anew) {
          known = false;
          return false;
        }
        bool index_changed = false;
        // After the last entry of a session of the store come new sessions, as
        // the whole save puts them after the others.
        size_t insert_at = 0;
        for (size_t i = 0; i < entries.size(); ++i)
          if (!entries[i].entry.archived) insert_at = i + 1;
        for (const auto& s : sessions) {
          EntryPositions found = entry_positions(entries, s.id);
          // Of two entries with one id the later counts.
          int64_t earlier = found.all.empty() ? 0 : entries[found.all.back()].entry.message_count;
          SessionIndexEntry entry = save_session_file(copy, store_path, s, group_of(group_by_id, s.id), earlier);
          size_t at = found.live ? *found.live : insert_at;
          if (!found.live) {
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), IndexedSessionEntry{entry, {}});
            ++insert_at;
            for (auto& i : found.all)
              if (i >= at) ++i;
            index_changed = true;
          } else if (entries[at].entry != entry) {
            entries[at] = IndexedSessionEntry{std::move(entry), {}};
            index_changed = true;
          }
          // One entry per session of the store, archived or not.
          for (auto i = found.all.rbegin(); i != found.all.rend(); ++i) {
            if (*i == at) continue;
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*i));
            if (*i < insert_at) --insert_at;
            index_changed = true;
          }
          index_ids.insert(s.id);
        }
        // A changed session no longer in the store keeps only its archived
        // entries.
        std::set<std::string> removed;
        for (const auto& id : changed)
          if (!in_store.count(id) && !removed_since.count(id)) removed.insert(id);
        if (!removed.empty()) {
          for (size_t i = entries.size(); i-- > 0;) {
            const auto& e = entries[i].entry;
            if (!removed.count(e.id)) continue;
            if (e.archived) {
              index_ids.insert(e.id);
              continue;
            }
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            index_changed = true;
          }
        }
        return index_changed;
      });
  held.unlock();
  if (!changed_index.ok() || !known) return std::nullopt;
  // Groups of sessions outside the store are still written as artifacts.
  for (auto& g : groups)
    if (!in_store.count(g.session_id)) dedupe_session_artifacts(g);
  copy.session_context_records.clear();
  prune_session_files_when_due(store_path);
  return groups;
}

namespace {

// The index made again from every session file and written; the sessions
// of the store among its entries join the store's list (archived ones stay
// in the archived list).
void load_rebuilt_session_index(AppStore& store, const fs::path& store_path) {
  std::vector<SessionIndexEntry> index = rebuild_session_index(store_path);
  (void)write_session_index(store_path, index);
  std::set<std::string> held;
  for (const auto& s : store.chat_sessions) held.insert(s.id);
  for (const auto& e : index)
    if (!e.archived && !held.count(e.id)) store.chat_sessions.push_back(session_from_index_entry(e));
}

}  // namespace

void load_session_store(AppStore& store, const fs::path& store_path) {
  std::vector<SessionRowGroup> file_groups = group_session_rows(store);
  std::set<std::string> from_artifacts;
  auto sessions_dir = ensure_sessions_dir(store_path);
  std::error_code ec;
  const bool has_index = sessions_dir.ok() && fs::exists(*sessions_dir / "index.json", ec);
  if (has_index) {
    Status read = visit_session_index(store_path, [&](const std::vector<IndexedSessionEntry>& entries) {
      store.chat_sessions.reserve(session_list_room(store.chat_sessions.size() + entries.size()));
      for (const auto& e : entries)
        if (!e.entry.archived) store.chat_sessions.push_back(session_from_index_entry(e.entry));
    });
    if (!read.ok()) {
      // The session files still hold every session: the index is made again
      // from their own session lines, and the unreadable one is kept.
      keep_aside(*sessions_dir / "index.json", "sessions/index.json");
      load_rebuilt_session_index(store, store_path);
    }
  } else if (sessions_dir.ok() && has_session_files(store_path)) {
    // A store from before the index has no session file: these are the
    // sessions of an index that was lost, made again from their files.
    std::fprintf(stderr, "[Zarvo] sessions/index.json is missing; made again from the session files\n");
    load_rebuilt_session_index(store, store_path);
  } else {
    auto taken = read_all_artifacts(store_path);
    if (taken) {
      for (auto& a : *taken) {
        from_artifacts.insert(a.session_id);
        append_session_rows(store, std::move(a));
      }
    } else if (auto dir = ensure_session_artifacts_dir(store_path); dir.ok()) {
      // None is applied, and the save at the end of this load would delete
      // every artifact file it does not write: keep the folder aside whole.
      keep_aside(*dir, "session-artifacts");
    }
    // Without an index the store holds every row there is of its sessions.
    for (const auto& s : store.chat_sessions) mark_session_records_whole(store, s.id);
    for (const auto& id : from_artifacts) mark_session_records_whole(store, id);
  }
  for (auto& g : file_groups) {
    if (from_artifacts.count(g.session_id)) continue;
    append_session_rows(store, std::move(g));
  }
}

bool session_has_records(const AppStore& store, const std::string& session_id) {
  bool found = false;
  for_each_session_row_kind([&](const auto& kind) {
    const auto& rows = store.*kind.store_list;
    found = found || std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.session_id == session_id; });
  });
  return found;
}

void add_session_file_rows(AppStore& store, const std::string& session_id,
                           const std::vector<SessionFileEntry>& entries) {
  insert_session_file_rows(store, session_id, entries);
  mark_session_records_whole(store, session_id);
}

std::optional<std::vector<SessionFileEntry>> session_file_lines_of(const AppStore& store,
                                                                   const std::string& session_id) {
  auto session = std::find_if(store.chat_sessions.begin(), store.chat_sessions.end(),
                              [&](const ChatSessionRecord& s) { return s.id == session_id; });
  if (session == store.chat_sessions.end()) return std::nullopt;
  SessionRowGroup group;
  group.session_id = session_id;
  for_each_session_row_kind([&](const auto& kind) {
    if constexpr (std::decay_t<decltype(kind)>::kInGroup) {
      for (const auto& row : store.*kind.store_list)
        if (row.session_id == session_id) (group.*kind.group_list).push_back(row);
    }
  });
  return session_file_lines(*session, &group, store);
}

void restore_session_file_rows(AppStore& store, const std::string& session_id,
                               const std::vector<SessionFileEntry>& entries) {
  bool held = std::any_of(store.chat_sessions.begin(), store.chat_sessions.end(),
                          [&](const ChatSessionRecord& s) { return s.id == session_id; });
  if (!held) {
    ChatSessionRecord header;
    bool found = false;
    for (const auto& entry : entries) {
      if (const auto* s = std::get_if<ChatSessionRecord>(&entry); s && s->id == session_id) {
        header = *s;
        found = true;
        break;
      }
    }
    if (!found) {
      header.id = session_id;
      header.title = "New Chat";
      header.created_at = now_millis_text();
      header.updated_at = header.created_at;
    }
    header.archived = false;
    header.archived_at.reset();
    store.chat_sessions.push_back(std::move(header));
  }
  add_session_file_rows(store, session_id, entries);
  // Back in the store: its index entry is written from it again.
  mark_session_changed(store, session_id);
}

void note_store_session_removed(AppStore& store, const fs::path& store_path, const std::string& session_id) {
  store.whole_session_records.removal_epoch = note_session_removed(store_path, session_id);
}

void lazy_load_session(AppState& state, const std::string& session_id) {
  auto whole = with_store(state, [&](const AppStore& s) { return session_records_whole(s, session_id); });
  if (!whole.ok() || *whole) return;
  std::vector<SessionFileEntry> entries;
  if (file_exists(state.store_path, session_id)) {
    auto loaded = load_session_file_entries(state.store_path, session_id);
    if (!loaded.ok()) {
      std::fprintf(stderr, "[Zarvo] failed to lazy-load session %s: %s\n", session_id.c_str(), loaded.error().c_str());
      return;
    }
    entries = std::move(loaded).value();
  }
  // A session without a file has its whole history in memory already.
  (void)edit_store(state, [&](AppStore& s) {
    if (session_records_whole(s, session_id)) return false;
    add_session_file_rows(s, session_id, entries);
    return !entries.empty();
  });
}

}  // namespace zarvo
