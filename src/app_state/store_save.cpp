// The save pipeline shared by the synchronous save and the background writer.
#include "app_state/store_save.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/credential_scrub.h"
#include "app_state/session_store.h"
#include "app_state/store_access.h"
#include "core/atomic_file.h"
#include "core/blocking_pool.h"
#include "core/environment_knobs.h"
#include "core/paths.h"
#include "core/task_boundary.h"
#include "helpers/file_utils.h"
#include "json/json_reader.h"
#include "records/stored_text_check.h"
#include "session/session_files.h"

namespace zarvo {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kTooDeepText = "store text is nested beyond what the store reader reads; the previous store file is kept";

// False when a free JSON member alone nests so deeply that the store text,
// which holds it at least one level down, is beyond the reader's budget. The
// text itself is checked again once written; this check only comes first.
static_assert(kMaxStoredJsonNesting + 2 == static_cast<size_t>(JsonReader::kDepthBudget));
bool store_readable_depth(const AppStore& store) { return app_store_json_nesting(store) <= kMaxStoredJsonNesting; }

// What the session files leave for the rest of a save.
struct PreparedSave {
  std::vector<SessionRowGroup> groups;
  // Sessions whose artifact files stay although they are not rewritten.
  std::set<std::string> kept_session_ids;
  std::string text;
};

// Writes the session files and the index for the copy's sessions, and
// serialises the copy. The copy is consumed.
PreparedSave prepare_save(const fs::path& store_path, AppStore& copy) {
  PreparedSave out;
  (void)prune_chat_sessions_over_limit(copy);

  auto session = read_stored_session_object(copy.settings);
  scrub_official_credentials(copy.settings, session);
  seal_cached_api_keys(copy.settings);

  out.groups = write_session_store(copy, store_path, &out.kept_session_ids);
  copy.debug_logs.clear();
  out.text = serialize_app_store(copy);
  return out;
}

// The writer's own thread: a channel may wait for its change to be written
// (wait_for_store_saved) from a job of the blocking pool, which must never
// wait for another job of that pool. One pass runs at a time, so one thread
// is enough. Never destroyed, like the process-wide runtime.
BlockingPool& store_writer_pool() {
  static BlockingPool* pool = new BlockingPool(1, std::chrono::seconds(10));
  return *pool;
}

void report(const char* piece, const std::string& detail) {
  std::fprintf(stderr, "[Zarvo async persist] %s%s\n", piece, detail.c_str());
}

struct WriterHandles {
  fs::path store_path;
  std::shared_ptr<StoreCell> store;
  std::shared_ptr<std::atomic<uint64_t>> generation;
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<StoreWriterRecord> record;
};

// Ends a pass that could not write `pass`: says why, keeps it for those who
// wait for the change, and lets the next change start the writer again.
void fail_pass(const WriterHandles& h, uint64_t pass, const char* piece, const std::string& detail) {
  report(piece, detail);
  (void)h.record->failure.with([&](std::string& failure) { failure = std::string(piece) + detail; });
  uint64_t failed = h.record->failed_generation.load();
  while (failed < pass && !h.record->failed_generation.compare_exchange_weak(failed, pass)) {
  }
  h.running->store(false);
}

// Waits for a quiet period, or until the oldest unsaved change has waited the
// longest delay; answers the generation the pass will save.
uint64_t wait_for_pass(const WriterHandles& h, Clock::time_point oldest) {
  const auto deadline = oldest + h.record->longest_delay;
  while (true) {
    uint64_t before = h.generation->load();
    auto now = Clock::now();
    if (now >= deadline) return before;
    std::this_thread::sleep_for(std::min<Clock::duration>(h.record->quiet_period, deadline - now));
    if (h.generation->load() == before) return before;
  }
}

void run_store_writer(WriterHandles h) {
  // The oldest change not yet on disk arrived no earlier than this.
  Clock::time_point oldest = Clock::now();
  while (true) {
    uint64_t pass = wait_for_pass(h, oldest);
    // Past the longest delay a pass is finished even when newer changes
    // arrive meanwhile; before it, a newer change makes the pass give way.
    bool overdue = Clock::now() >= oldest + h.record->longest_delay;
    Clock::time_point copied_at = Clock::now();
    // A store too deep to read back is refused before it is copied: copying
    // recurses once per level, which a deep enough value turns into a stack
    // overflow on this thread.
    auto copy = h.store->with([](AppStore& s) -> std::optional<AppStore> {
      if (!store_readable_depth(s)) return std::nullopt;
      return clone_app_store(s);
    });
    if (!copy.ok()) return fail_pass(h, pass, "store lock poisoned", "");
    if (!*copy) return fail_pass(h, pass, kTooDeepText, "");
    PreparedSave prepared = prepare_save(h.store_path, **copy);
    if (h.generation->load() != pass && !overdue) continue;
    if (!json_text_readable_depth(prepared.text)) return fail_pass(h, pass, kTooDeepText, "");
    if (auto st = write_session_artifacts(h.store_path, prepared.groups, prepared.kept_session_ids); !st.ok())
      return fail_pass(h, pass, "session artifact write failed: ", st.error());
    if (auto st = ensure_parent_dir(h.store_path); !st.ok())
      return fail_pass(h, pass, "create dir failed: ", st.error());
    fs::path temp = h.store_path;
    temp.replace_extension("json.tmp." + std::to_string(pass));
    // Written and flushed first; renamed unless a newer change arrived while
    // there is still time to wait for it.
    if (auto st = write_file_synced(temp, prepared.text, kStoredFileMode); !st.ok())
      return fail_pass(h, pass, "temp write failed: ", st.error());
    if (h.generation->load() != pass && !overdue) {
      std::error_code ec;
      fs::remove(temp, ec);
      continue;
    }
    std::error_code ec;
    fs::rename(temp, h.store_path, ec);
    if (ec) {
      std::error_code rm;
      fs::remove(temp, rm);
      return fail_pass(h, pass, "rename failed: ", io_error_text(ec));
    }
    h.record->saved_generation.store(pass);
    h.record->writes.fetch_add(1);
    oldest = copied_at;
    h.running->store(false);
    if (h.generation->load() == pass) return;
    if (h.running->exchange(true)) return;
  }
}

}  // namespace

Status persist_app_store(const fs::path& store_path, const AppStore& store) {
  if (!store_readable_depth(store)) return Error{kTooDeepText};
  AppStore copy = clone_app_store(store);
  PreparedSave prepared = prepare_save(store_path, copy);
  if (!json_text_readable_depth(prepared.text)) return Error{kTooDeepText};
  ZARVO_TRY_STATUS(write_session_artifacts(store_path, prepared.groups, prepared.kept_session_ids));
  ZARVO_TRY_STATUS(ensure_parent_dir(store_path));
  // Through a temporary file, so a failed write never leaves half a store.
  return write_file_atomic(store_path, prepared.text, kStoredFileMode);
}

void schedule_store_persist(AppState& state) {
  state.save_generation->fetch_add(1);
  if (state.saver_running->exchange(true)) return;
  WriterHandles h{state.store_path, state.store, state.save_generation, state.saver_running, state.store_writer};
  store_writer_pool().post([h = std::move(h)]() mutable {
    uint64_t pass = h.generation->load();
    Status run = run_guarded([&]() -> Status {
      run_store_writer(h);
      return ok_status();
    });
    // A bug in a pass must not leave the writer marked as running forever.
    if (!run.ok()) fail_pass(h, pass, "store writer failed: ", run.error());
  });
}

Status wait_for_store_saved(AppState& state, std::chrono::milliseconds limit) {
  const uint64_t target = state.save_generation->load();
  const auto deadline = Clock::now() + limit;
  StoreWriterRecord& record = *state.store_writer;
  while (record.saved_generation.load() < target) {
    if (record.failed_generation.load() >= target && record.saved_generation.load() < target) {
      auto failure = record.failure.with([](std::string& text) { return text; });
      return Error{"the change could not be saved: " + (failure.ok() ? *failure : failure.error())};
    }
    // A pass that failed before this change arrived leaves it to the next
    // change; this wait is that next start.
    if (!state.saver_running->load() && record.saved_generation.load() < target &&
        record.failed_generation.load() < target)
      schedule_store_persist(state);
    if (Clock::now() >= deadline)
      return Error{"the change was not saved within " + std::to_string(limit.count()) + " ms"};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ok_status();
}

void store_writer_timing_from_environment(StoreWriterRecord& record) {
  if (auto delay = milliseconds_from_environment("ZARVO_STORE_WRITER_DELAY_MS"))
    record.quiet_period = record.longest_delay = *delay;
}

bool wait_for_store_writer(AppState& state, std::chrono::milliseconds limit,
                           const std::function<void(std::chrono::milliseconds waited)>& while_waiting) {
  const auto started = Clock::now();
  const auto deadline = started + limit;
  StoreWriterRecord& record = *state.store_writer;
  while (Clock::now() < deadline) {
    if (!state.saver_running->load()) {
      uint64_t changed = state.save_generation->load();
      // Changes left behind by a failed pass get one pass of their own; a
      // change the last pass failed to write is not tried again.
      if (record.saved_generation.load() >= changed || record.failed_generation.load() >= changed) break;
      schedule_store_persist(state);
    }
    if (while_waiting)
      while_waiting(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  uint64_t changed = state.save_generation->load();
  uint64_t saved = record.saved_generation.load();
  if (state.saver_running->load()) {
    std::fprintf(stderr,
                 "[Zarvo] store writer still running after %lld ms; the last change (%llu, saved up to %llu) has "
                 "not reached the disk\n",
                 static_cast<long long>(limit.count()), static_cast<unsigned long long>(changed),
                 static_cast<unsigned long long>(saved));
    return false;
  }
  if (saved < changed) {
    std::fprintf(stderr, "[Zarvo] store writer stopped; the last change (%llu, saved up to %llu) has not reached the disk\n",
                 static_cast<unsigned long long>(changed), static_cast<unsigned long long>(saved));
    return false;
  }
  if (changed > 0) std::fprintf(stderr, "[Zarvo] store writer done; the last change reached the disk\n");
  return true;
}

}  // namespace zarvo
