// The save pipeline shared by the synchronous save and the background writer.
#include "app_state/store_save.h"

#include <cstdio>
#include <map>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/session_rows.h"
#include "app_state/store_access.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/runtime.h"
#include "helpers/file_utils.h"
#include "helpers/text_basics.h"
#include "official/credential_scrub.h"
#include "session/session_files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// What steps 1 to 8 leave for the rest of a save.
struct PreparedSave {
  std::vector<SessionRowGroup> groups;
  std::string text;
};

std::optional<std::string> working_directory_of(const Json& metadata) {
  if (!metadata.is_object()) return std::nullopt;
  auto it = metadata.find("workingDirectory");
  if (it == metadata.end() || !it->is_string()) return std::nullopt;
  std::string t = trim_text(it->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return t;
}

// Writes the session files and the index for the copy's sessions, and
// serialises the copy. The copy is consumed.
PreparedSave prepare_save(const fs::path& store_path, AppStore& copy) {
  PreparedSave out;
  (void)prune_chat_sessions_over_limit(copy);

  auto session = read_stored_session_object(copy.settings);
  scrub_official_credentials(copy.settings, session);

  out.groups = group_session_rows(copy);
  for (auto& g : out.groups) collect_session_files_for_save(g);
  std::map<std::string, const SessionRowGroup*> group_by_id;
  for (const auto& g : out.groups) group_by_id.emplace(g.session_id, &g);

  std::vector<ChatSessionRecord> sessions = std::move(copy.chat_sessions);
  std::vector<ChatSessionContextRecord> contexts = std::move(copy.session_context_records);
  copy.chat_sessions.clear();
  copy.session_context_records.clear();
  copy.debug_logs.clear();

  std::map<std::string, int64_t> old_counts;
  if (auto old = read_session_index(store_path); old.ok()) {
    for (const auto& e : *old) old_counts.emplace(e.id, e.message_count);
  }

  std::vector<SessionIndexEntry> index;
  index.reserve(sessions.size());
  for (const auto& s : sessions) {
    std::vector<SessionFileEntry> lines;
    lines.emplace_back(s);
    auto git = group_by_id.find(s.id);
    const SessionRowGroup* group = git == group_by_id.end() ? nullptr : git->second;
    std::vector<const ChatSessionContextRecord*> own_contexts;
    for (const auto& c : contexts)
      if (c.session_id == s.id) own_contexts.push_back(&c);
    int64_t message_count = 0;
    if (group) {
      for (const auto& r : group->chat_messages) lines.emplace_back(r);
      for (const auto& r : group->session_transcript_records) lines.emplace_back(r);
      for (const auto& r : group->session_checkpoints) lines.emplace_back(r);
      for (const auto& r : group->session_tool_results) lines.emplace_back(r);
      message_count = static_cast<int64_t>(group->chat_messages.size());
    } else if (auto oc = old_counts.find(s.id); oc != old_counts.end()) {
      message_count = oc->second;
    }
    for (const auto* c : own_contexts) lines.emplace_back(*c);

    bool keep_existing = false;
    if (!group && own_contexts.empty()) {
      auto path = session_file_path(store_path, s.id);
      std::error_code ec;
      keep_existing = path.ok() && fs::exists(*path, ec);
    }
    if (!keep_existing) (void)write_session_file(store_path, s.id, lines);

    SessionIndexEntry entry;
    entry.id = s.id;
    entry.title = s.title;
    entry.created_at = s.created_at;
    entry.updated_at = s.updated_at;
    entry.metadata = s.metadata;
    entry.starred = s.starred;
    entry.archived = false;
    entry.message_count = message_count;
    if (s.metadata) entry.working_directory = working_directory_of(*s.metadata);
    index.push_back(std::move(entry));
  }
  (void)write_session_index(store_path, index);
  prune_session_files(store_path);
  out.text = serialize_app_store(copy);
  return out;
}

void report(const char* piece, const std::string& detail) {
  std::fprintf(stderr, "[Zarvo async persist] %s%s\n", piece, detail.c_str());
}

struct WriterHandles {
  fs::path store_path;
  std::shared_ptr<StoreCell> store;
  std::shared_ptr<std::atomic<uint64_t>> generation;
  std::shared_ptr<std::atomic<bool>> running;
};

void run_store_writer(WriterHandles h) {
  while (true) {
    uint64_t pass;
    while (true) {
      uint64_t before = h.generation->load();
      std::this_thread::sleep_for(kStoreSaveQuietPeriod);
      if (h.generation->load() == before) {
        pass = before;
        break;
      }
    }
    auto copy = h.store->with([](AppStore& s) { return clone_app_store(s); });
    if (!copy.ok()) {
      std::fprintf(stderr, "[Zarvo async persist] store lock poisoned\n");
      h.running->store(false);
      return;
    }
    PreparedSave prepared = prepare_save(h.store_path, *copy);
    if (h.generation->load() != pass) continue;
    if (auto st = write_session_artifacts(h.store_path, prepared.groups); !st.ok()) {
      report("session artifact write failed: ", st.error());
      h.running->store(false);
      return;
    }
    if (auto st = ensure_parent_dir(h.store_path); !st.ok()) {
      report("create dir failed: ", st.error());
      h.running->store(false);
      return;
    }
    fs::path temp = h.store_path;
    temp.replace_extension("json.tmp." + std::to_string(pass));
    // Written and flushed first; renamed only if no newer change arrived.
    if (auto st = write_file_synced(temp, prepared.text, 0600); !st.ok()) {
      report("temp write failed: ", st.error());
      h.running->store(false);
      return;
    }
    if (h.generation->load() != pass) {
      std::error_code ec;
      fs::remove(temp, ec);
      continue;
    }
    std::error_code ec;
    fs::rename(temp, h.store_path, ec);
    if (ec) {
      std::error_code rm;
      fs::remove(temp, rm);
      report("rename failed: ", io_error_text(ec));
      h.running->store(false);
      return;
    }
    h.running->store(false);
    if (h.generation->load() == pass) return;
    if (h.running->exchange(true)) return;
  }
}

}  // namespace

Status persist_app_store(const fs::path& store_path, const AppStore& store) {
  AppStore copy = clone_app_store(store);
  PreparedSave prepared = prepare_save(store_path, copy);
  ZARVO_TRY_STATUS(write_session_artifacts(store_path, prepared.groups));
  ZARVO_TRY_STATUS(ensure_parent_dir(store_path));
  // Through a temporary file, so a failed write never leaves half a store.
  return write_file_atomic(store_path, prepared.text, 0600);
}

void schedule_store_persist(AppState& state) {
  state.save_generation->fetch_add(1);
  if (state.saver_running->exchange(true)) return;
  WriterHandles h{state.store_path, state.store, state.save_generation, state.saver_running};
  spawn_blocking([h = std::move(h)]() mutable { run_store_writer(std::move(h)); });
}

void wait_for_store_writer(AppState& state, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (state.saver_running->load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace zarvo
