// The change channels. Each answers once the store holding its change is on
// the disk; a change answered as failed is taken back out of the store and
// the memory files, so no later write keeps it. The status read,
// the pending count and the status write of an add happen under the memory
// folder's writer lock, so adds running together never lose a count, and so
// do its memory files, written beside the status file; the memory files are
// written from each change's own copies, never over a later change's.
#include "memory/memory_change_operations.h"

#include <optional>
#include <system_error>
#include <thread>

#include "app_state/store_save.h"
#include "core/task_boundary.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "memory/maintenance_status.h"
#include "memory/maintenance_status_file.h"
#include "memory/maintenance_status_store.h"
#include "memory/memory_change_gate.h"
#include "memory/memory_changes.h"
#include "memory/memory_folder_lock.h"
#include "memory/memory_index.h"
#include "memory/memory_maintenance.h"

namespace zarvo {

namespace {

constexpr int64_t kPendingForPass = 5;

std::string first_text(const Json& payload, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys)
    if (auto text = json_non_empty_string(payload, key)) return *text;
  return "";
}

// The changed memory's index rows, written on a thread of their own beside
// the change's writes and waits: the index's fingerprint is of the whole
// set, so at many memories its update costs about as much as the waits it
// sits beside. The rows are the store's as it stands, so they are right
// whatever the writes answer. Without a thread they are written at
// `finish`; either way by the time it goes.
class IndexUpdateBeside {
 public:
  explicit IndexUpdateBeside(AppState& state) : state_(state) {}
  ~IndexUpdateBeside() { finish(); }
  IndexUpdateBeside(const IndexUpdateBeside&) = delete;
  IndexUpdateBeside& operator=(const IndexUpdateBeside&) = delete;

  void start(const std::string& id) {
    id_ = id;
    try {
      thread_.emplace([this] { (void)run_guarded([&] { return update_memory_index(state_, {id_}); }); });
    } catch (const std::system_error&) {
      // No thread to be had: at the finish.
    }
  }

  void finish() {
    if (thread_) thread_.reset();
    else if (!id_.empty()) (void)update_memory_index(state_, {id_});
    id_.clear();
  }

 private:
  AppState& state_;
  std::string id_;
  std::optional<std::jthread> thread_;
};

template <class Work>
Status beside_index_update(AppState& state, const std::string& id, Work work) {
  IndexUpdateBeside index(state);
  index.start(id);
  Status done = work();
  index.finish();
  return done;
}

// Runs `beside` on a thread of its own while this one runs `here`; one
// after the other when no thread can be had.
template <class Beside, class Here>
void run_beside_thread(Beside beside, Here here) {
  std::optional<std::jthread> thread;
  try {
    thread.emplace([&] {
      (void)run_guarded([&] {
        beside();
        return ok_status();
      });
    });
  } catch (const std::system_error&) {
    beside();
  }
  here();
}

// Writes the files of a change made to one memory in place (an update, an
// archive) and waits for the store holding it: a change answered as failed
// is taken back out of the store, so no later write keeps it, and out of
// the files (`write_memory_take_back`).
Status written_or_taken_back(AppState& state, const UpdatedMemory& changed) {
  Status done = beside_index_update(state, changed.memory.id, [&]() -> Status {
    ZARVO_TRY_STATUS(write_memory_files(state, changed.copies));
    return wait_for_store_saved(state, kTypedChangeSaveLimit);
  });
  if (done.ok()) return done;
  if (auto copies = take_back_memory_update_locked(state, changed); copies.ok())
    (void)write_memory_take_back(state, *copies);
  (void)update_memory_index(state, {changed.memory.id});
  return done;
}

// An archive (a delete archives) of the memory `id`: when no memory has the
// id nothing changed, and the files are written as they were.
Status archived_or_taken_back(AppState& state, const std::string& id, const UpdatedMemory& archived) {
  if (!archived.history_id.empty()) return written_or_taken_back(state, archived);
  ZARVO_TRY_STATUS(write_memory_files(state, archived.copies));
  (void)update_memory_index(state, {id});
  return {};
}

}  // namespace

Result<Json> memory_add(AppState& state, const Json& payload) {
  const MemoryAddRequest request = read_memory_add_request(payload);
  // No space is left from the change until it is written or taken back.
  std::optional<MemoryChangeUnderWay> under_way;
  under_way.emplace(state);
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  IndexUpdateBeside index(state);
  // Whole lists to write once the lock is let go, when the change belongs
  // to another space by the time its files are written.
  std::optional<MemoryListCopies> instead;
  bool files_written = false;
  std::string added_id;
  // The status file as the add found it, and the store's side of it.
  std::optional<Json> status_read;
  Json status_counted;
  MaintenanceStatusInStore status_in_store_before;
  // The status file as the add found it, under a second name until the add
  // is written or taken back.
  std::optional<std::filesystem::path> status_kept;
  // A memory answered as failed is taken back out of the store, so no later
  // write of the store keeps it, and is not counted for the next pass.
  auto take_back = [&] {
    if (added_id.empty()) return;
    if (auto copies = remove_added_memory_locked(state, added_id); copies.ok())
      (void)write_memory_take_back(state, *copies);
    (void)update_memory_index(state, {added_id});
    (void)take_back_pending_mutation(state, folder, status_read, status_counted, status_in_store_before, status_kept);
  };
  auto held = memory_folder_lock(folder)->with([&](MemoryFolderWrites& writes) -> Result<AddedMemory> {
    ZARVO_TRY_ASSIGN(std::optional<Json> status_before, read_maintenance_status(state));
    ZARVO_TRY_ASSIGN(AddedMemory added, add_memory_locked(state, status_before, request));
    added_id = added.memory.id;
    status_read = status_before;
    status_counted = added.status;
    status_in_store_before = added.status_in_store_before;
    status_kept = keep_maintenance_status(state, added.memory.id);
    index.start(added.memory.id);
    // The memory files of this folder are written in the same hold, beside
    // the status file: neither flush waits for the other.
    // An add whose count for the next pass could not be written fails: one
    // answered done is counted.
    auto files_folder = memory_dir_of(added.copies.target);
    if (!files_folder.ok() || files_folder->lexically_normal() != folder.lexically_normal()) {
      ZARVO_TRY_STATUS(write_maintenance_status(state, added.status));
      return added;
    }
    Status files;
    Status counted;
    run_beside_thread([&] { counted = write_maintenance_status(state, added.status); },
                      [&] { files = write_memory_files_holding(state, added.copies, folder, writes, instead); });
    files_written = true;
    ZARVO_TRY_STATUS(files);
    ZARVO_TRY_STATUS(counted);
    return added;
  });
  if (!held.ok() || !held->ok()) {
    index.finish();
    take_back();
    drop_kept_maintenance_status(status_kept);
    return Error{held.ok() ? held->error() : held.error()};
  }
  AddedMemory added = std::move(*held).value();
  Status done = ok_status();
  if (!files_written) done = write_memory_files(state, added.copies);
  else if (instead) done = write_memory_files(state, *instead);
  // What the user typed is answered once it is on the disk.
  if (done.ok()) done = wait_for_store_saved(state, kTypedChangeSaveLimit);
  index.finish();
  if (!done.ok()) {
    take_back();
    drop_kept_maintenance_status(status_kept);
    return std::move(done).take_error();
  }
  drop_kept_maintenance_status(status_kept);
  under_way.reset();
  // A pass rebuilds the index after its own changes.
  if (maintenance_pending_count(added.status) >= kPendingForPass) (void)run_memory_maintenance(state, "mutation");
  return record_to_value(added.memory);
}

Status memory_appended_or_taken_back(AppState& state, const std::string& id, const MemoryListCopies& copies,
                                     const std::function<void(AppStore&)>& take_back_beside) {
  Status done = beside_index_update(state, id, [&]() -> Status {
    ZARVO_TRY_STATUS(write_memory_files(state, copies));
    return wait_for_store_saved(state, kTypedChangeSaveLimit);
  });
  if (done.ok()) return done;
  if (auto taken = remove_added_memory_locked(state, id, take_back_beside); taken.ok())
    (void)write_memory_take_back(state, *taken);
  (void)update_memory_index(state, {id});
  return done;
}

Result<Json> memory_update(AppState& state, const Json& payload) {
  const std::string id = first_text(payload, {"id", "memoryId", "targetMemoryId"});
  MemoryChangeUnderWay under_way(state);
  ZARVO_TRY_ASSIGN(UpdatedMemory updated, update_memory_locked(state, id, payload));
  ZARVO_TRY_STATUS(written_or_taken_back(state, updated));
  return record_to_value(updated.memory);
}

Result<Json> memory_archive(AppState& state, const Json& payload) {
  const std::string id = first_text(payload, {"id", "memoryId"});
  const std::string reason = json_non_empty_string(payload, "reason").value_or("manual-archive");
  MemoryChangeUnderWay under_way(state);
  ZARVO_TRY_ASSIGN(UpdatedMemory archived, archive_memory_locked(state, id, reason));
  ZARVO_TRY_STATUS(archived_or_taken_back(state, id, archived));
  return Json{{"success", true}};
}

Result<Json> memory_delete(AppState& state, const Json& payload) {
  std::string id;
  if (payload.is_string() && !is_blank(payload.get_ref<const std::string&>()))
    id = trim_text(payload.get_ref<const std::string&>());
  else id = first_text(payload, {"id"});
  {
    MemoryChangeUnderWay under_way(state);
    ZARVO_TRY_ASSIGN(UpdatedMemory archived, delete_memory_locked(state, id));
    ZARVO_TRY_STATUS(archived_or_taken_back(state, id, archived));
  }
  ZARVO_TRY_ASSIGN(std::optional<Json> status, read_maintenance_status(state));
  ZARVO_TRY_ASSIGN(int64_t pending, pending_mutation_count(state, status));
  if (pending >= kPendingForPass) (void)run_memory_maintenance(state, "mutation");
  return Json{{"success", true}};
}

}  // namespace zarvo
