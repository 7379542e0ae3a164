// The save pipeline shared by the synchronous save and the background writer.
#include "app_state/store_save.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/credential_scrub.h"
#include "app_state/session_files.h"
#include "app_state/session_rows.h"
#include "app_state/session_rows_held.h"
#include "app_state/session_store.h"
#include "app_state/spare_store.h"
#include "app_state/store_access.h"
#include "app_state/store_change_count.h"
#include "app_state/store_journal.h"
#include "app_state/store_list_texts.h"
#include "core/atomic_file.h"
#include "core/blocking_pool.h"
#include "core/environment_knobs.h"
#include "core/paths.h"
#include "core/replaced_file_release.h"
#include "core/task_boundary.h"
#include "helpers/file_utils.h"
#include "helpers/written_file_digests.h"
#include "json/json_reader.h"
#include "records/record_nesting.h"
#include "records/stored_text_check.h"

namespace zarvo {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kTooDeepText =
    "store text is nested beyond what the store reader reads; the previous store file is kept";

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
  // The sessions this save wrote, when not every session.
  std::optional<std::set<std::string>> changed;
  // Only a whole save can write these changes (the index is not known).
  bool needs_whole = false;
  // The store text, for a save that writes it whole.
  std::string text;
};

// Writes the session files and the index and readies the copy to be turned
// into text: for every session, or (given `changed`) for those sessions only,
// which are all the copy holds of the sessions.
PreparedSave prepare_save(const fs::path& store_path, AppStore& copy, const std::set<std::string>* changed) {
  PreparedSave out;
  if (!changed) (void)prune_chat_sessions_over_limit(copy);

  auto session = read_stored_session_object(copy.settings);
  scrub_official_credentials(copy.settings, session);
  seal_cached_api_keys(copy.settings);

  if (changed) {
    auto groups = write_changed_sessions(copy, store_path, *changed, out.kept_session_ids);
    if (!groups) {
      out.needs_whole = true;
      return out;
    }
    out.groups = std::move(*groups);
    out.changed = *changed;
  } else {
    out.groups = write_session_store(copy, store_path, &out.kept_session_ids);
  }
  copy.debug_logs.clear();
  return out;
}

// prepare_save, then the copy's whole text.
PreparedSave prepare_whole_text(const fs::path& store_path, AppStore& copy, const std::set<std::string>* changed) {
  PreparedSave out = prepare_save(store_path, copy, changed);
  if (!out.needs_whole) out.text = serialize_app_store(copy);
  return out;
}

Status write_prepared_artifacts(const fs::path& store_path, const PreparedSave& prepared) {
  if (prepared.changed)
    return write_changed_session_artifacts(store_path, prepared.groups, *prepared.changed, prepared.kept_session_ids);
  return write_session_artifacts(store_path, prepared.groups, prepared.kept_session_ids);
}

bool holds_one_of(const std::set<std::string>& ids, const std::string& id) {
  return ids.size() == 1 ? *ids.begin() == id : ids.count(id) > 0;
}

const std::string& row_session_id(const ChatSessionRecord& session) { return session.id; }
template <class Row>
const std::string& row_session_id(const Row& row) {
  return row.session_id;
}

// The use of the spare store that holds the session lists below.
struct SessionListsHeld;

// What a save of the changed sessions needs of the store: everything but the
// session lists, and of those the headers, rows and marks of the changed
// sessions alone; nothing when that part nests too deeply to be copied and
// read back (checked first: copying recurses once per level). The caller
// holds the store. Given a plan, a session it copies from its held rows has
// only the rows appended since in the copy (splice_held_session_rows puts
// the held ones before them).
std::unique_ptr<AppStore> copy_for_changes(AppStore& store, const std::set<std::string>& changed,
                                           const SessionRowsPlan* plan = nullptr) {
  // Holds the session lists while the rest is copied; every list it is read
  // for is moved in first.
  SpareStore<SessionListsHeld> spare;
  AppStore& lists = spare.get();
  lists.chat_sessions = std::move(store.chat_sessions);
  for_each_session_row_kind([&](const auto& kind) { lists.*kind.store_list = std::move(store.*kind.store_list); });
  lists.whole_session_records = std::move(store.whole_session_records);
  // The positions of the rows to copy, kind by kind (in the order of
  // for_each_session_row_kind, the header list first).
  std::vector<std::vector<size_t>> wanted;
  size_t nesting = app_store_json_nesting(store);
  auto take_changed = [&](const auto& rows, size_t grouped) {
    std::vector<size_t>& at = wanted.emplace_back();
    std::map<std::string, size_t> passed;
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& row = rows[i];
      if (!holds_one_of(changed, row_session_id(row))) continue;
      if (plan && grouped < kGroupedSessionRowKinds && !plan->taken.reused.empty()) {
        auto held = plan->taken.reused.find(row_session_id(row));
        if (held != plan->taken.reused.end() && passed[held->first]++ < held->second.store_totals[grouped]) continue;
      }
      nesting = std::max(nesting, deepest_json_member(row));
      at.push_back(i);
    }
  };
  take_changed(lists.chat_sessions, kGroupedSessionRowKinds);
  for_each_session_row_kind([&](const auto& kind) {
    take_changed(lists.*kind.store_list, grouped_session_row_kind<typename std::decay_t<decltype(kind)>::Row>());
  });
  std::unique_ptr<AppStore> copy;
  if (nesting <= kMaxStoredJsonNesting) copy = std::make_unique<AppStore>(store);
  store.chat_sessions = std::move(lists.chat_sessions);
  for_each_session_row_kind([&](const auto& kind) { store.*kind.store_list = std::move(lists.*kind.store_list); });
  store.whole_session_records = std::move(lists.whole_session_records);
  // The removals it has seen (a save skips sessions removed after it).
  if (copy) copy->whole_session_records.removal_epoch = store.whole_session_records.removal_epoch;
  if (!copy || changed.empty()) return copy;
  size_t list = 0;
  auto copy_wanted = [&](const auto& rows, auto& into) {
    into.reserve(wanted[list].size());
    for (size_t i : wanted[list]) into.push_back(rows[i]);
    ++list;
  };
  copy_wanted(store.chat_sessions, copy->chat_sessions);
  for_each_session_row_kind([&](const auto& kind) { copy_wanted(store.*kind.store_list, (*copy).*kind.store_list); });
  for (const auto& id : changed)
    if (session_records_whole(store, id)) mark_session_records_whole(*copy, id);
  return copy;
}

// The copy a save writes: the whole store, or what the changes need; none
// when it nests too deeply. The caller holds the store. It is made on the
// heap and handed on by its pointer: a move of the store itself runs the
// move of every member.
std::unique_ptr<AppStore> copy_for_save(AppStore& store, const SessionChanges& changes,
                                        const SessionRowsPlan* plan = nullptr) {
  if (!changes.all) return copy_for_changes(store, changes.ids, plan);
  if (!store_readable_depth(store)) return nullptr;
  return std::make_unique<AppStore>(store);
}

// The store's held lists (app_state/store_list_texts.h) moved out for as
// long as it lives.
class HeldListsAside {
 public:
  explicit HeldListsAside(AppStore& store)
      : store_(store),
        runs_(std::move(store.agent_runs)),
        events_(std::move(store.agent_run_events)),
        logs_(std::move(store.agent_run_logs)),
        memories_(std::move(store.memories)),
        history_(std::move(store.memory_history)) {
    store.agent_runs.clear();
    store.agent_run_events.clear();
    store.agent_run_logs.clear();
    store.memories.clear();
    store.memory_history.clear();
  }
  ~HeldListsAside() {
    store_.agent_runs = std::move(runs_);
    store_.agent_run_events = std::move(events_);
    store_.agent_run_logs = std::move(logs_);
    store_.memories = std::move(memories_);
    store_.memory_history = std::move(history_);
  }
  HeldListsAside(const HeldListsAside&) = delete;
  HeldListsAside& operator=(const HeldListsAside&) = delete;

 private:
  AppStore& store_;
  std::vector<AgentRunRecord> runs_;
  std::vector<AgentRunEventRecord> events_;
  std::vector<AgentRunLogRecord> logs_;
  std::vector<UserMemoryRecord> memories_;
  std::vector<MemoryHistoryRecord> history_;
};

// What the background writer copies: the store as copy_for_save takes it
// but its held lists (the copy's are empty), and of those what the held
// texts lack; nothing when either nests too deeply. The caller holds the
// store.
// The kept members equal to the values of their kept texts are left out of
// the copy too (`unchanged`): their texts stand.
// `generations`: those of the kept members that have one, as copied.
// `told`: the kept lists whose changes told of themselves, taken as their
// accounts name them (they are among `unchanged`, their texts brought up
// to date by apply_told_kept_lists).
struct WriterCopy {
  std::unique_ptr<AppStore> store;
  StoreListsTaken held_lists;
  KeptListsTold told;
  std::vector<size_t> unchanged;
  std::map<size_t, uint64_t> generations;
  KeptListStretches stretches;
  // What the copy took of the sessions' held rows.
  SessionRowsTaken session_rows;
};
// `held_rows`: the rows of whole sessions the writer holds from its earlier
// passes; a changed session whose rows were only appended to since has only
// those appended in the copy.
std::optional<WriterCopy> copy_for_writer(AppStore& store, const SessionChanges& changes, const StoreListTexts& held,
                                          HeldSessionRows& held_rows) {
  std::vector<size_t> unchanged = unchanged_kept_members(store, held);
  std::map<size_t, uint64_t> generations;
  const size_t fields = app_store_field_index("");
  for (size_t index = 0; index < fields; ++index)
    if (uint64_t g = kept_member_generation(store, index)) generations[index] = g;
  // A kept list whose changes all told of themselves is copied as they name
  // it; of another changed kept list only the stretch between the elements
  // it shares with its kept value at each end is copied.
  std::optional<KeptListsTold> told = take_told_kept_lists(store, held, unchanged);
  if (!told) return std::nullopt;
  KeptListStretches stretches = kept_list_stretches(store, held, unchanged);
  std::vector<size_t> aside_fields = unchanged;
  for (const auto& [field, stretch] : stretches) aside_fields.push_back(field);
  std::sort(aside_fields.begin(), aside_fields.end());
  SessionRowsPlan plan = plan_session_rows_copy(store, held_rows, changes.ids, changes.all);
  std::unique_ptr<AppStore> copy;
  {
    HeldListsAside aside(store);
    StoreMembersAside members(store, aside_fields);
    copy = copy_for_save(store, changes, &plan);
  }
  if (!copy) return std::nullopt;
  if (!copy_kept_list_stretches(store, *copy, stretches, kMaxStoredJsonNesting)) return std::nullopt;
  std::optional<StoreListsTaken> taken = take_store_lists_for_save(store, held);
  if (!taken) return std::nullopt;
  return WriterCopy{std::move(copy),        std::move(*taken),    std::move(*told),     std::move(unchanged),
                    std::move(generations), std::move(stretches), std::move(plan.taken)};
}

// True when the store file holds the pieces' bytes. A file this writer wrote
// last (still as it left it) is known by the identity alone; any other is
// digested when its length is theirs, and then recorded by the identity.
bool store_file_holds_pieces(const fs::path& store_path, const std::string& identity,
                             const std::vector<std::string_view>& pieces, StoreListTexts& texts) {
  if (file_holds_recorded_bytes(store_path, identity)) return true;
  if (!texts.written_identity.empty() && file_holds_recorded_bytes(store_path, texts.written_identity)) return false;
  if (!file_holds_recorded_pieces(store_path, std::span<const std::string_view>(pieces))) return false;
  record_file_bytes(store_path, identity);
  texts.written_identity = identity;
  return true;
}

StoreListTexts& writer_list_texts(StoreWriterRecord& record) {
  if (!record.list_texts) record.list_texts = std::make_shared<StoreListTexts>();
  return *record.list_texts;
}

HeldSessionRows& writer_session_rows(StoreWriterRecord& record) {
  if (!record.session_rows) record.session_rows = std::make_shared<HeldSessionRows>();
  return *record.session_rows;
}

// True when the store file holds exactly `text` (known from the last write
// or read of this process, or read now).
bool store_file_holds(const fs::path& store_path, const std::string& text) {
  if (file_holds_recorded_bytes(store_path, text)) return true;
  auto held = read_file_text(store_path);
  if (!held.ok() || *held != text) return false;
  record_file_bytes(store_path, text);
  return true;
}

// The writer's own thread: a channel may wait for its change to be written
// (wait_for_store_saved) from a job of the blocking pool, which must never
// wait for another job of that pool. One pass runs at a time, so one thread
// is enough. Never destroyed, like the process-wide runtime.
BlockingPool& store_writer_pool() {
  static BlockingPool* pool = new BlockingPool(1, std::chrono::seconds(10));
  return *pool;
}

// Callers waiting for their change to reach the disk (wait_for_store_saved),
// of every state: while any waits, a hold no longer keeps a pass back.
std::atomic<int>& store_save_waiters() {
  static std::atomic<int> count{0};
  return count;
}

// Where the writer naps between its looks at the store: a caller that starts
// to wait wakes it, so that its change is written at once rather than after
// the rest of a nap.
struct WriterNap {
  std::mutex lock;
  std::condition_variable waiter_came;
};
WriterNap& writer_nap() {
  static auto* nap = new WriterNap;
  return *nap;
}

// Naps for `length`, or until a caller that starts to wait finds `done`.
template <class Done>
void nap_unless_waited_for(Clock::duration length, Done done) {
  WriterNap& nap = writer_nap();
  std::unique_lock<std::mutex> hold(nap.lock);
  nap.waiter_came.wait_for(hold, length, done);
}

void wake_napping_writer() {
  WriterNap& nap = writer_nap();
  { std::lock_guard<std::mutex> hold(nap.lock); }
  nap.waiter_came.notify_all();
}

// Saves asked for by this thread.
thread_local uint64_t t_store_changes = 0;
// The last of them: the save generation it raised, and whose it was.
thread_local const std::atomic<uint64_t>* t_last_change_of = nullptr;
thread_local uint64_t t_last_change_generation = 0;

// Writer passes posted and not yet ended, of every state.
std::atomic<uint64_t>& writer_passes_in_flight() {
  static std::atomic<uint64_t> count{0};
  return count;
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
// Wakes whoever waits for a change to be saved (wait_for_store_saved).
void tell_progress(StoreWriterRecord& record) {
  { std::lock_guard<std::mutex> hold(record.progress_lock); }
  record.progress.notify_all();
}

void fail_pass(const WriterHandles& h, uint64_t pass, const char* piece, const std::string& detail) {
  report(piece, detail);
  (void)h.record->failure.with([&](std::string& failure) { failure = std::string(piece) + detail; });
  uint64_t failed = h.record->failed_generation.load();
  while (failed < pass && !h.record->failed_generation.compare_exchange_weak(failed, pass)) {
  }
  h.running->store(false);
  tell_progress(*h.record);
}

// Waits for a quiet period, or until the oldest unsaved change has waited the
// longest delay, or until a caller waits for its change to be on the disk
// (then at once: the callers that wait while this pass writes are served by
// the next); answers the generation the pass will save.
// True while a change someone hurried is not yet saved (nor failed).
bool hurried(const StoreWriterRecord& record) {
  return record.hurried_generation.load() > std::max(record.saved_generation.load(), record.failed_generation.load());
}

uint64_t wait_for_pass(const WriterHandles& h, Clock::time_point oldest) {
  const auto deadline = oldest + h.record->longest_delay.load();
  uint64_t seen = h.generation->load();
  auto quiet_from = Clock::now();
  while (true) {
    auto now = Clock::now();
    uint64_t current = h.generation->load();
    if (now >= deadline || store_save_waiters().load() > 0 || hurried(*h.record)) return current;
    if (current != seen) {
      seen = current;
      quiet_from = now;
    } else if (now - quiet_from >= h.record->quiet_period.load() && h.record->holds.load() == 0) {
      return current;
    }
    // Short naps, cut short by a caller that starts to wait.
    nap_unless_waited_for(std::min<Clock::duration>({std::chrono::milliseconds(5),
                                                     Clock::duration(h.record->quiet_period.load()), deadline - now}),
                          [&] { return store_save_waiters().load() > 0 || hurried(*h.record); });
  }
}

// Sessions the writer took from the store's marks and has not yet written;
// a pass that ends without writing them, or a writer that ends by a fault,
// gives them back for the next pass.
class PendingChanges {
 public:
  explicit PendingChanges(const WriterHandles& h) : h_(h) {}
  ~PendingChanges() { give_back(); }
  PendingChanges(const PendingChanges&) = delete;
  PendingChanges& operator=(const PendingChanges&) = delete;

  // Under the store lock: adds the store's marks.
  const SessionChanges& take(AppStore& store) {
    changes_.merge(take_session_changes(store));
    if (changes_.all) changes_.ids.clear();
    return changes_;
  }
  void need_whole() { changes_ = SessionChanges{true, {}}; }
  void written() { changes_ = SessionChanges{false, {}}; }
  const std::set<std::string>* changed_ids() const { return changes_.all ? nullptr : &changes_.ids; }
  void give_back() {
    if (changes_.empty()) return;
    (void)h_.store->with([&](AppStore& s) { restore_session_changes(s, changes_); });
    written();
  }

 private:
  const WriterHandles& h_;
  SessionChanges changes_{false, {}};
};

// The writer's knowledge of what the disk holds: the start's, else none
// yet (the first pass then writes the store whole).
StoreJournal& writer_journal(const WriterHandles& h) {
  if (!h.record->journal) {
    auto handed = take_store_journal(h.store_path);
    h.record->journal = std::make_shared<StoreJournal>(handed ? std::move(*handed) : StoreJournal{});
  }
  return *h.record->journal;
}

// True when a change can go to the journal: what it continues is known (as
// the held pieces or as the whole text) and the journal has not outgrown
// its fold size.
bool journal_takes_change(const StoreJournal& journal, const StoreListTexts& list_texts) {
  return journal.file.inode != 0 && !journal.earlier_form &&
         (list_texts.on_disk || (journal.text && !journal.text->empty())) &&
         journal.journal_bytes < store_journal_fold_bytes(journal);
}

std::string joined_text(const std::vector<std::string_view>& pieces) {
  size_t length = 0;
  for (auto piece : pieces) length += piece.size();
  std::string out;
  out.reserve(length);
  for (auto piece : pieces) out.append(piece);
  return out;
}

void start_writer_pass(WriterHandles h);

// Folds waiting for their quiet time, of every state: a journal that holds
// changes is folded into the store file once its writer has had no change
// for `fold_quiet_period`, so the file alone (a copy of it, a tool that reads
// it) soon holds every change while each save still writes only its own
// bytes. One thread waits for them all; it holds the states weakly, so a
// state that ends takes its fold with it.
struct QuietFold {
  const StoreWriterRecord* key = nullptr;
  fs::path store_path;
  std::weak_ptr<StoreCell> store;
  std::weak_ptr<std::atomic<uint64_t>> generation;
  std::weak_ptr<std::atomic<bool>> running;
  std::weak_ptr<StoreWriterRecord> record;
  Clock::time_point due;
  uint64_t seen = 0;
};
struct QuietFolds {
  std::mutex lock;
  std::condition_variable arranged;
  std::vector<QuietFold> pending;
  bool waiting = false;
};
QuietFolds& quiet_folds() {
  static auto* folds = new QuietFolds;
  return *folds;
}

// Asks the writer of a fold that came due for the fold, unless a change came
// since (its own pass arranges the next) or nothing is left to fold.
void ask_due_fold(const QuietFold& fold) {
  WriterHandles h{fold.store_path, fold.store.lock(), fold.generation.lock(), fold.running.lock(), fold.record.lock()};
  if (!h.store || !h.generation || !h.running || !h.record) return;
  if (h.generation->load() != fold.seen || !h.record->journal_unfolded.load()) return;
  h.record->fold_asked.store(true);
  start_writer_pass(std::move(h));
}

void wait_for_quiet_folds() {
  QuietFolds& folds = quiet_folds();
  std::unique_lock<std::mutex> hold(folds.lock);
  while (true) {
    if (folds.pending.empty()) {
      folds.arranged.wait(hold);
      continue;
    }
    auto first = std::min_element(folds.pending.begin(), folds.pending.end(),
                                  [](const QuietFold& a, const QuietFold& b) { return a.due < b.due; });
    if (Clock::now() < first->due) {
      folds.arranged.wait_until(hold, first->due);
      continue;
    }
    QuietFold due = std::move(*first);
    folds.pending.erase(first);
    hold.unlock();
    ask_due_fold(due);
    hold.lock();
  }
}

void arrange_quiet_fold(const WriterHandles& h) {
  QuietFolds& folds = quiet_folds();
  {
    std::lock_guard<std::mutex> hold(folds.lock);
    auto it = std::find_if(folds.pending.begin(), folds.pending.end(),
                           [&](const QuietFold& f) { return f.key == h.record.get(); });
    if (it == folds.pending.end()) it = folds.pending.insert(folds.pending.end(), QuietFold{});
    *it = QuietFold{h.record.get(),
                    h.store_path,
                    h.store,
                    h.generation,
                    h.running,
                    h.record,
                    Clock::now() + h.record->fold_quiet_period.load(),
                    h.generation->load()};
    if (!folds.waiting) {
      folds.waiting = true;
      std::thread(wait_for_quiet_folds).detach();
    }
  }
  folds.arranged.notify_all();
}

void run_store_writer(WriterHandles h) {
  // The oldest change not yet on disk arrived no earlier than this.
  Clock::time_point oldest = Clock::now();
  PendingChanges pending(h);
  auto fail = [&](uint64_t pass, const char* piece, const std::string& detail) {
    pending.give_back();
    fail_pass(h, pass, piece, detail);
  };
  StoreJournal& journal = writer_journal(h);
  // Since when the journal holds records the store file lacks.
  std::optional<Clock::time_point> journal_since;
  if (journal.records > 0) journal_since = Clock::now();
  h.record->journal_unfolded.store(journal.records > 0);
  while (true) {
    // A fold an orderly exit asks for does not wait for a quiet period.
    const bool folding = h.record->fold_asked.load();
    uint64_t pass = folding ? h.generation->load() : wait_for_pass(h, oldest);
    // Past the longest delay a pass is finished even when newer changes
    // arrive meanwhile; before it, a newer change makes the pass give way.
    bool overdue = Clock::now() >= oldest + h.record->longest_delay.load() || store_save_waiters().load() > 0 ||
                   hurried(*h.record);
    Clock::time_point copied_at = Clock::now();
    // A store too deep to read back is refused before it is copied: copying
    // recurses once per level, which a deep enough value turns into a stack
    // overflow on this thread. The held lists (agent runs, memories) are
    // written from the texts held of them, of which only what changed since
    // is copied and turned into text; the other long members from their
    // kept texts, unless the member differs from the value its text was
    // made of.
    // Of a long session whose rows were only appended to, only the rows
    // appended since the last pass are copied under the lock.
    StoreListTexts& list_texts = writer_list_texts(*h.record);
    HeldSessionRows& held_rows = writer_session_rows(*h.record);
    auto copy = h.store->with([&](AppStore& s) { return copy_for_writer(s, pending.take(s), list_texts, held_rows); });
    if (!copy.ok()) return fail(pass, "store lock poisoned", "");
    if (!*copy) return fail(pass, kTooDeepText, "");
    AppStore& copied = *(*copy)->store;
    splice_held_session_rows(copied, (*copy)->session_rows);
    apply_store_lists_taken(list_texts, std::move((*copy)->held_lists));
    apply_told_kept_lists(list_texts, std::move((*copy)->told));
    PreparedSave prepared = prepare_save(h.store_path, copied, pending.changed_ids());
    if (prepared.needs_whole) {
      pending.need_whole();
      continue;
    }
    // The sessions' rows as copied, for the next pass (whether this one
    // goes on or gives way).
    auto hold_rows = [&] { hold_written_session_rows(held_rows, prepared.groups, (*copy)->session_rows); };
    if (h.generation->load() != pass && !overdue) {
      hold_rows();
      continue;
    }
    StoreTextSkeleton skeleton = serialize_store_skeleton(copied, list_texts, (*copy)->unchanged, (*copy)->stretches);
    note_kept_member_generations(list_texts, (*copy)->generations);
    if (!store_pieces_readable_depth(skeleton, list_texts)) return fail(pass, kTooDeepText, "");
    if (auto st = write_prepared_artifacts(h.store_path, prepared); !st.ok())
      return fail(pass, "session artifact write failed: ", st.error());
    hold_rows();
    if (auto st = ensure_parent_dir(h.store_path); !st.ok()) return fail(pass, "create dir failed: ", st.error());
    auto saved = [&] {
      pending.written();
      h.record->saved_generation.store(pass);
      oldest = copied_at;
      h.running->store(false);
      tell_progress(*h.record);
    };
    // Once written, the writer stops unless a change arrived meanwhile.
    auto go_on = [&] { return h.generation->load() != pass && !h.running->exchange(true); };
    // The disk holds these pieces now: the next change is found from them,
    // and the journal keeps no text of its own.
    auto pieces_on_disk = [&] {
      list_texts.on_disk = held_lists_on_disk(std::move(skeleton), list_texts);
      journal.text.reset();
    };

    // A change goes to the journal: its own bytes, one flushed append. The
    // whole file follows once the journal has grown to its fold size, or
    // when an orderly exit asks for it. What changed is found from the
    // pieces the pass changed, when the writer knows the disk's text as
    // pieces, else (the first change after a start) against the text the
    // start read.
    if (!folding && journal_takes_change(journal, list_texts)) {
      const uint64_t records = journal.records;
      Status appended = ok_status();
      StoreTextChange change;
      if (store_pieces_change(skeleton, list_texts, change))
        appended =
            append_store_journal_hunks(journal, h.store_path, change.base_length, change.result_length, change.hunks);
      else if (journal.text)
        appended = append_store_journal(journal, h.store_path, joined_text(store_text_pieces(skeleton, list_texts)));
      else appended = Error{"the writer does not know what the store file holds"};
      if (appended.ok()) {
        pieces_on_disk();
        if (journal.records != records) {
          h.record->journal_appends.fetch_add(1);
          if (!journal_since) journal_since = copied_at;
        }
        h.record->journal_unfolded.store(journal.records > 0);
        saved();
        // Folded in quiet time, so the file alone soon holds the change.
        if (journal.records > 0) arrange_quiet_fold(h);
        if (go_on()) continue;
        return;
      }
      if (journal.file_replaced) return fail(pass, "", kStoreFileReplacedText);
      report("journal append failed, writing the store whole: ", appended.error());
    }

    // What the file is recorded as holding: the pieces' bytes are known by
    // their skeleton and the generation of the held texts.
    const std::string identity = store_pieces_identity(skeleton, list_texts);
    const std::vector<std::string_view> pieces = store_text_pieces(skeleton, list_texts);
    // A store file that already holds this text is left alone: known by its
    // identity when this writer wrote it last, else by its bytes.
    if (store_file_holds_pieces(h.store_path, identity, pieces, list_texts)) {
      if (journal_since || (!journal.text && !list_texts.on_disk) || journal.file_digest.empty() ||
          journal.earlier_form)
        (void)restart_store_journal(journal, h.store_path, store_pieces_digest(pieces));
      journal_since.reset();
      pieces_on_disk();
      h.record->journal_unfolded.store(journal.records > 0);
      h.record->fold_asked.store(false);
      saved();
      if (go_on()) continue;
      return;
    }
    const fs::path temp = temporary_path_beside(h.store_path);
    // Written and flushed first; renamed unless a newer change arrived while
    // there is still time to wait for it. The journal's tie to the new file
    // is its bytes' digest.
    const Status wrote = write_file_synced(temp, std::span<const std::string_view>(pieces), kStoredFileMode);
    if (!wrote.ok()) {
      std::error_code rm;
      fs::remove(temp, rm);
      return fail(pass, "temp write failed: ", wrote.error());
    }
    if (h.generation->load() != pass && !overdue) {
      std::error_code ec;
      fs::remove(temp, ec);
      continue;
    }
    // A store file another program put in place of the one this writer
    // continues is never written over.
    if (store_file_still_known(journal, h.store_path) == StoreFileStill::replaced) {
      std::error_code rm;
      fs::remove(temp, rm);
      return fail(pass, "", kStoreFileReplacedText);
    }
    // The file replaced is let go once the pass is told saved, and not on
    // this thread: dropping its pages costs about as much as writing it,
    // and the next pass runs here.
    ReplacedFileHold replaced(h.store_path);
    const FoldRenames renames = rename_folded_store_in(journal, h.store_path, temp, store_pieces_digest(pieces));
    if (!renames.named.ok()) return fail(pass, "journal set aside failed: ", renames.named.error());
    if (!renames.renamed.ok()) return fail(pass, "rename failed: ", renames.renamed.error());
    record_file_bytes(h.store_path, identity);
    list_texts.written_identity = identity;
    // The journal is folded: the file holds what it did.
    if (!renames.restarted.ok()) report("journal restart failed: ", renames.restarted.error());
    pieces_on_disk();
    if (journal_since) h.record->folds.fetch_add(1);
    journal_since.reset();
    h.record->writes.fetch_add(1);
    h.record->journal_unfolded.store(journal.records > 0);
    h.record->fold_asked.store(false);
    saved();
    let_go_of_replaced_file(std::move(replaced));
    if (go_on()) continue;
    return;
  }
}

}  // namespace

namespace {

// The end of a direct save: artifacts, then the store file (left alone when
// `only_when_changed` and it already holds the text).
Status finish_direct_save(const fs::path& store_path, const PreparedSave& prepared, bool only_when_changed) {
  if (!json_text_readable_depth(prepared.text)) return Error{kTooDeepText};
  ZARVO_TRY_STATUS(write_prepared_artifacts(store_path, prepared));
  ZARVO_TRY_STATUS(ensure_parent_dir(store_path));
  if (only_when_changed && store_file_holds(store_path, prepared.text)) return ok_status();
  // Through a temporary file, so a failed write never leaves half a store.
  ZARVO_TRY_STATUS(write_file_atomic(store_path, prepared.text, kStoredFileMode));
  record_file_bytes(store_path, prepared.text);
  // The journal continued the file replaced.
  forget_store_journal(store_path);
  return ok_status();
}

}  // namespace

Status persist_app_store(const fs::path& store_path, const AppStore& store) {
  if (!store_readable_depth(store)) return Error{kTooDeepText};
  AppStore copy = clone_app_store(store);
  return finish_direct_save(store_path, prepare_whole_text(store_path, copy, nullptr), false);
}

Status persist_store_changes(const fs::path& store_path, AppStore& store) {
  SessionChanges changes = take_session_changes(store);
  std::unique_ptr<AppStore> copy = copy_for_save(store, changes);
  if (!copy) {
    restore_session_changes(store, changes);
    return Error{kTooDeepText};
  }
  PreparedSave prepared = prepare_whole_text(store_path, *copy, changes.all ? nullptr : &changes.ids);
  if (prepared.needs_whole) {
    copy = copy_for_save(store, SessionChanges{true, {}});
    if (!copy) {
      restore_session_changes(store, changes);
      return Error{kTooDeepText};
    }
    prepared = prepare_whole_text(store_path, *copy, nullptr);
  }
  Status saved = finish_direct_save(store_path, prepared, true);
  if (!saved.ok()) restore_session_changes(store, changes);
  return saved;
}

StoreWriteHold::StoreWriteHold(AppState& state) : record_(state.store_writer) { record_->holds.fetch_add(1); }

StoreWriteHold::~StoreWriteHold() {
  if (record_) record_->holds.fetch_sub(1);
}

uint64_t store_changes_on_this_thread() { return t_store_changes; }

bool store_change_of_this_thread_saved(const AppState& state) {
  return t_last_change_of == state.save_generation.get() &&
         state.store_writer->saved_generation.load() >= t_last_change_generation;
}

namespace {

// Starts a writer pass unless one runs.
void start_store_writer(AppState& state) {
  start_writer_pass(
      WriterHandles{state.store_path, state.store, state.save_generation, state.saver_running, state.store_writer});
}

void start_writer_pass(WriterHandles h) {
  if (h.running->exchange(true)) return;
  writer_passes_in_flight().fetch_add(1);
  store_writer_pool().post([h = std::move(h)]() mutable {
    uint64_t pass = h.generation->load();
    Status run = run_guarded([&]() -> Status {
      run_store_writer(h);
      return ok_status();
    });
    // A bug in a pass must not leave the writer marked as running forever.
    if (!run.ok()) fail_pass(h, pass, "store writer failed: ", run.error());
    writer_passes_in_flight().fetch_sub(1);
  });
}

}  // namespace

void schedule_store_persist(AppState& state) {
  ++t_store_changes;
  t_last_change_of = state.save_generation.get();
  t_last_change_generation = state.save_generation->fetch_add(1) + 1;
  start_store_writer(state);
}

bool wait_for_store_writers_idle(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (writer_passes_in_flight().load() > 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void hurry_store_writer(AppState& state) {
  const uint64_t target = state.save_generation->load();
  std::atomic<uint64_t>& hurried_to = state.store_writer->hurried_generation;
  uint64_t was = hurried_to.load();
  while (was < target && !hurried_to.compare_exchange_weak(was, target)) {
  }
  wake_napping_writer();
}

Status wait_for_store_saved(AppState& state, std::chrono::milliseconds limit) {
  const uint64_t target = state.save_generation->load();
  const auto deadline = Clock::now() + limit;
  StoreWriterRecord& record = *state.store_writer;
  if (record.saved_generation.load() >= target) return ok_status();
  store_save_waiters().fetch_add(1);
  wake_napping_writer();
  struct Waiting {
    ~Waiting() { store_save_waiters().fetch_sub(1); }
  } waiting;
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
    // Woken by the writer's progress; the short limit still looks again for
    // a writer that stopped before this change arrived.
    std::unique_lock<std::mutex> hold(record.progress_lock);
    record.progress.wait_for(hold, std::chrono::milliseconds(5), [&] {
      return record.saved_generation.load() >= target || record.failed_generation.load() >= target;
    });
  }
  return ok_status();
}

void store_writer_timing_from_environment(StoreWriterRecord& record) {
  if (auto delay = milliseconds_from_environment("ZARVO_STORE_WRITER_DELAY_MS"))
    record.quiet_period = record.longest_delay = *delay;
  if (auto delay = milliseconds_from_environment("ZARVO_STORE_FOLD_DELAY_MS")) record.fold_quiet_period = *delay;
}

namespace {

// wait_for_store_writer, which folds the journal into the store file when
// `fold`, or leaves it as it is.
bool wait_for_writer(AppState& state, std::chrono::milliseconds limit,
                     const std::function<void(std::chrono::milliseconds waited)>& while_waiting, bool fold) {
  const auto started = Clock::now();
  const auto deadline = started + limit;
  StoreWriterRecord& record = *state.store_writer;
  // A journal replayed at the start and not changed since is folded too.
  // A pass of its own, which changes nothing.
  auto ask_fold = [&] {
    record.fold_asked.store(true);
    start_store_writer(state);
  };
  if (fold && store_journal_left_unfolded(state.store_path)) ask_fold();
  while (Clock::now() < deadline) {
    if (!state.saver_running->load()) {
      uint64_t changed = state.save_generation->load();
      // Changes left behind by a failed pass get one pass of their own; a
      // change the last pass failed to write is not tried again.
      const bool failed = record.failed_generation.load() >= changed;
      if (record.saved_generation.load() >= changed || failed) {
        if (!fold || failed || !record.journal_unfolded.load()) break;
        ask_fold();
      } else {
        schedule_store_persist(state);
      }
    }
    if (while_waiting) while_waiting(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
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
    std::fprintf(stderr,
                 "[Zarvo] store writer stopped; the last change (%llu, saved up to %llu) has not reached the disk\n",
                 static_cast<unsigned long long>(changed), static_cast<unsigned long long>(saved));
    return false;
  }
  if (changed > 0) std::fprintf(stderr, "[Zarvo] store writer done; the last change reached the disk\n");
  return true;
}

}  // namespace

bool wait_for_store_writer(AppState& state, std::chrono::milliseconds limit,
                           const std::function<void(std::chrono::milliseconds waited)>& while_waiting) {
  return wait_for_writer(state, limit, while_waiting, true);
}

bool wait_for_store_changes_on_disk(AppState& state, std::chrono::milliseconds limit) {
  return wait_for_writer(state, limit, {}, false);
}

}  // namespace zarvo
