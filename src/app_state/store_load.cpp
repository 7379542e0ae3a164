// Start-up loading of the store: read, repair, join the session files and
// refresh the built-in skills; the store writer writes back what changed.
#include "app_state/store_load.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "app_state/builtin_skills_source.h"
#include "app_state/credential_scrub.h"
#include "app_state/session_files.h"
#include "app_state/session_store.h"
#include "app_state/store_access.h"
#include "app_state/store_journal.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "helpers/written_file_digests.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDaemonRunningText = "Torvane assistant daemon local listener is running.";
constexpr std::string_view kDaemonIdleText = "Torvane assistant daemon is idle.";

bool is_builtin_skill(const SkillRecord& s) {
  return (s.is_builtin && *s.is_builtin) || (s.source_scope && *s.source_scope == "builtin");
}

bool same_name_ascii_ci(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text_ascii_lower(a) == text_ascii_lower(b);
}

// Restores the credentials that the savers write protected.
void restore_store_credentials(AppStore& store) {
  for (auto& binding : store.wechat_official_bindings) restore_record_credentials(binding);
  restore_record_credentials(store.assistant_state);
  open_cached_api_keys(store.settings);
}

// Keeps an unreadable file from being replaced by the next save.
void keep_aside(const fs::path& path, const char* what) {
  auto aside = move_aside_corrupt(path);
  if (aside.ok()) std::fprintf(stderr, "[Zarvo] %s could not be read; kept as %s\n", what, aside->string().c_str());
}

bool refresh_builtin_skills(AppStore& store) {
  auto installed = installed_builtin_skills();
  if (!installed) return false;
  bool changed = false;
  std::vector<SkillRecord> builtins = std::move(*installed);
  std::set<std::string> names;
  for (const auto& s : builtins) names.insert(text_ascii_lower(s.name));
  size_t before = store.skills.size();
  std::erase_if(store.skills, [&](const SkillRecord& s) { return !keep_stored_skill(s, names); });
  if (store.skills.size() != before) changed = true;
  for (const auto& b : builtins) {
    auto it = std::find_if(store.skills.begin(), store.skills.end(),
                           [&](const SkillRecord& s) { return same_name_ascii_ci(s.name, b.name); });
    if (it == store.skills.end()) {
      store.skills.push_back(b);
      changed = true;
      continue;
    }
    SkillRecord candidate = b;
    candidate.disabled = false;
    bool same = it->name == candidate.name && it->description == candidate.description &&
                it->location == candidate.location && it->body == candidate.body &&
                it->source_scope == candidate.source_scope && it->is_builtin == candidate.is_builtin &&
                it->disabled.has_value() && !*it->disabled;
    if (!same) {
      *it = std::move(candidate);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

fs::path app_store_path() {
  fs::path base = config_home_dir();
  if (base.empty()) {
    std::error_code ec;
    base = fs::current_path(ec);
    if (ec) base = ".";
  }
  fs::path dir = base / "Zarvo";
  (void)ensure_private_dir(dir);
  // A folder made by an earlier version may still be open to others.
  restrict_dir_to_owner(dir);
  return dir / "zarvo-state.json";
}

bool keep_stored_skill(const SkillRecord& skill, const std::set<std::string>& builtin_names) {
  return !is_builtin_skill(skill) || builtin_names.count(text_ascii_lower(skill.name)) > 0;
}

AppStore initial_app_store() {
  AppStore store;
  std::string now = now_millis_text();
  store.settings = Json::object();
  store.spaces.push_back(SpaceRecord{"default", "默认空间", now, now});
  store.active_space_id = "default";
  store.skills = installed_builtin_skills().value_or(std::vector<SkillRecord>{});
  store.assistant_state = default_assistant_state();
  store.assistant_state.last_error = std::string(kDaemonIdleText);
  store_torvane_state(store) = default_torvane_state();
  return store;
}

StoreFileLoad read_app_store_file(const fs::path& store_path) {
  StoreFileLoad loaded;
  auto text = read_file_text(store_path);
  if (!text.ok()) {
    std::error_code ec;
    // A file that exists but cannot be read is kept; a missing one is the
    // normal first start.
    if (fs::exists(store_path, ec)) keep_aside(store_path, "zarvo-state.json");
    loaded.store = initial_app_store();
    loaded.fresh = true;
    return loaded;
  }
  // A save that would write the same text again leaves the file alone: the
  // file's digest is taken (on a thread of its own while the text is read
  // when no journal changes it: then the text answered is the file's bytes).
  std::error_code journal_ec;
  const bool journal_beside = fs::exists(store_journal_path(store_path), journal_ec) || journal_ec;
  if (journal_beside) record_file_bytes(store_path, *text);
  // The changes a journal still holds beside the file come on top of it.
  const std::shared_ptr<const std::string> replayed = load_store_journal(store_path, std::move(*text));
  std::jthread digest;
  if (!journal_beside) digest = std::jthread([&store_path, replayed] { record_file_bytes(store_path, *replayed); });
  AppStore& store = loaded.store;
  if (auto parsed = read_app_store_json(*replayed); parsed.ok()) {
    store = std::move(parsed).value();
    restore_store_credentials(store);
  } else {
    if (digest.joinable()) digest.join();
    keep_aside(store_path, "zarvo-state.json");
    store = initial_app_store();
  }

  store.debug_logs.clear();
  store.assistant_state.listening = false;
  if (store.assistant_state.last_error && *store.assistant_state.last_error == kDaemonRunningText)
    store.assistant_state.last_error = std::string(kDaemonIdleText);

  // A store file that still holds session rows, or a data folder without a
  // session index, is written back in the current layout.
  loaded.rewrite = !store.chat_messages.empty() || !store.session_transcript_records.empty() ||
                   !store.session_checkpoints.empty() || !store.session_tool_results.empty();
  auto sessions_dir = ensure_sessions_dir(store_path);
  std::error_code ec;
  if (!(sessions_dir.ok() && fs::exists(*sessions_dir / "index.json", ec))) loaded.rewrite = true;
  return loaded;
}

AppStore finish_app_store_load(StoreFileLoad loaded, const fs::path& store_path) {
  AppStore& store = loaded.store;
  if (loaded.fresh) {
    // The session index (or, when it was lost, the session files) still
    // lists the sessions: without them the next save would write an index of
    // none and they would vanish from the list.
    auto sessions_dir = ensure_sessions_dir(store_path);
    std::error_code ec;
    if (sessions_dir.ok() && (fs::exists(*sessions_dir / "index.json", ec) || has_session_files(store_path)))
      load_session_store(store, store_path);
    return std::move(store);
  }
  load_session_store(store, store_path);

  (void)refresh_builtin_skills(store);

  auto& a = store.assistant_state;
  if (!a.enabled && a.auto_start && !a.listening && a.active_task_count == 0 && a.queued_peer_count == 0 &&
      a.in_flight_keys.empty() && (!a.last_error || *a.last_error == kDaemonIdleText))
    a.enabled = true;

  (void)prune_chat_sessions_over_limit(store);

  // What was read is what the files hold. What the load repaired or moved
  // is written by the store writer's first pass, which the start schedules
  // once the state exists (`build_app_state`), so the program answers
  // meanwhile: a store still in the older layout (no session files yet)
  // leaves every session marked changed for that pass, and until the pass
  // wrote them the files it replaces hold everything they held.
  if (!loaded.rewrite) clear_session_changes(store);
  return std::move(store);
}

AppStore load_app_store(const fs::path& store_path) {
  return finish_app_store_load(read_app_store_file(store_path), store_path);
}

}  // namespace zarvo
