// Saving the store: the synchronous save and the coalescing background
// writer. Both write the session files beside the store and keep official
// credentials out of the written settings.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/result.h"

namespace zarvo {

struct AppState;
struct AppStore;
struct StoreWriterRecord;

// The deepest free JSON member (its json_value_nesting) the store can hold
// and still be written: the store's reader takes 128 levels, and every member
// sits at least one level inside the store object. Whatever enters the store
// from outside is held to it first.
inline constexpr size_t kMaxStoredJsonNesting = 126;

// Writes the store (its own copy) and every session's files now (a save that
// cannot know what changed: an import, a repair). A store text
// its reader would refuse (nested too deeply) is not written: the previous
// file stays and the save fails.
Status persist_app_store(const std::filesystem::path& store_path, const AppStore& store);

// Writes what changed since the store was last saved, now: the files and
// index entries of the sessions its marks name (every session when they say
// so) and the store file, unless the file already holds that text. The marks
// are cleared when it succeeds. A start that changed nothing writes nothing.
Status persist_store_changes(const std::filesystem::path& store_path, AppStore& store);

// Schedules a background save; never blocks or fails, any thread, with or
// without the store lock held. Changes close together are saved in one
// write; none waits longer than the writer's longest delay (about 2 s) plus
// the time of one write, however busy the store is.
void schedule_store_persist(AppState& state);

// While one lives, the background writer leaves a quiet period alone and
// waits for the longest delay (about 2 s after the oldest unsaved change) or
// for the end of the hold, whichever comes first: the changes of one piece
// of work, a chat turn and its reply say, reach the disk in one pass rather
// than one pass each. Any thread; the hold may outlive the call that made it.
class StoreWriteHold {
 public:
  explicit StoreWriteHold(AppState& state);
  ~StoreWriteHold();
  StoreWriteHold(StoreWriteHold&& other) noexcept = default;
  StoreWriteHold& operator=(StoreWriteHold&&) = delete;
  StoreWriteHold(const StoreWriteHold&) = delete;
  StoreWriteHold& operator=(const StoreWriteHold&) = delete;

 private:
  std::shared_ptr<StoreWriterRecord> record_;
};

// Waits until the background writer has written every change made before
// this call, at most `limit`; the failure of the pass that was to write it
// ("the change could not be saved: …") or the limit's text otherwise. For a
// channel that must not answer success for a change that never reaches the
// disk; any thread, without the store lock held.
Status wait_for_store_saved(AppState& state, std::chrono::milliseconds limit);

// Starts the writing of every change made before this call at once, as a
// waiter would, without waiting for it (holds and the quiet period give
// way): for a caller that waits for its change soon, so the write goes on
// while it finishes other work. Any thread, without the store lock held.
void hurry_store_writer(AppState& state);

// How long a channel that stores what the user typed waits for it to reach
// the disk before it answers the limit's failure: the writer's longest delay
// plus a full write of a large store on a slow disk.
inline constexpr std::chrono::minutes kTypedChangeSaveLimit{2};

// `answer` once every change made before this call is on the disk (waited
// for up to kTypedChangeSaveLimit); a failed answer at once, and the save's
// failure instead of a success the disk does not hold. For the channels that
// store what the user typed.
template <class T>
Result<T> answer_once_saved(AppState& state, Result<T> answer) {
  if (!answer.ok()) return answer;
  ZARVO_TRY_STATUS(wait_for_store_saved(state, kTypedChangeSaveLimit));
  return answer;
}

// Waits until no background writer runs and every change is written, at
// most `limit` (for orderly shutdown and tests), the journal folded into the
// store file; changes a failed pass left behind get one more pass. `while_waiting`, when given, is called with the
// time waited so far every few milliseconds while the wait goes on (a window
// shows a notice from it). True when the last change reached the disk;
// otherwise it says on standard error what is missing (the time limit
// passed, or the writer failed) and answers false.
bool wait_for_store_writer(AppState& state, std::chrono::milliseconds limit,
                           const std::function<void(std::chrono::milliseconds waited)>& while_waiting = {});

// The same without the fold: every change is on the disk, in the store file
// or its journal, and no writer pass runs (for a measurement of what a
// change costs, which the fold is shared out over).
bool wait_for_store_changes_on_disk(AppState& state, std::chrono::milliseconds limit);

// Waits until no writer pass of any state is queued or running, at most
// `limit`; true when none is. A pass keeps what it writes alive, so it can
// outlive its state: a test waits here before it removes the state's home
// (the pass would make its folders again) and before the process exits
// (libraries the pass uses are torn down then).
bool wait_for_store_writers_idle(std::chrono::milliseconds limit);

// ZARVO_STORE_WRITER_DELAY_MS, when it holds a positive number, becomes both
// the writer's quiet period and its longest delay: a test stretches them to
// see what an exit does while a write is still to come.
// ZARVO_STORE_FOLD_DELAY_MS likewise becomes the quiet time after which the
// journal is folded (a test keeps a change in the journal for a while).
void store_writer_timing_from_environment(StoreWriterRecord& record);

// How long an orderly exit waits for the store writer: long enough for the
// largest store the program reads (kMaxReadFileBytes) on a slow disk.
inline constexpr std::chrono::minutes kStoreExitWaitLimit{10};

}  // namespace zarvo
