// Memory changes and the leaving of a space, kept apart. The store holds
// the active space's memories alone: a change answered failed is taken back
// out of them and out of the space's memory files, which only works while
// the store still holds that space. So a change of the store's memories
// holds the gate shared from before its store change until its files are
// written or its take-back is (a held change of the files marks them, see
// memory/memory_files_mark.h), and whatever puts another space's
// collections in the store (a switch, a new space, another workspace
// folder, the active space deleted) holds it alone, from before it writes
// the memory files it leaves behind until it is done or taken back. A
// switch waits for the changes under way, and a change made meanwhile waits
// for the switch: it is made to the space switched to.
//
// The changes themselves take turns: one at a time, from before its store
// change until it is written or taken back. No change copies the lists
// while another's fate is open, so no copy holding a change later taken
// back is written after that take-back (nor clears the mark of one that
// could not be written), and the maintenance status a failed add puts back
// is the one it counted on.
//
// Neither is taken while the store lock or a memory folder lock is held,
// and a holder never takes it again (a maintenance pass a change runs
// starts once the change's hold is let go).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "app_state/app_state.h"

namespace zarvo {

struct MemoryChangeGate {
  std::shared_mutex mutex;
  // The turn of the changes under way.
  std::mutex turn;
  // How many leavers wait for the changes under way.
  std::atomic<int> leavers_waiting{0};
};

// Held by a change of the store's memories: the gate shared, then the turn.
class MemoryChangeUnderWay {
 public:
  explicit MemoryChangeUnderWay(const AppState& state);
  MemoryChangeUnderWay(const MemoryChangeUnderWay&) = delete;
  MemoryChangeUnderWay& operator=(const MemoryChangeUnderWay&) = delete;

 private:
  std::shared_ptr<MemoryChangeGate> gate_;
  std::shared_lock<std::shared_mutex> hold_;
  std::unique_lock<std::mutex> turn_;
};

// Held by whatever leaves the active space.
class SpaceLeaving {
 public:
  explicit SpaceLeaving(const AppState& state);
  SpaceLeaving(const SpaceLeaving&) = delete;
  SpaceLeaving& operator=(const SpaceLeaving&) = delete;

 private:
  std::shared_ptr<MemoryChangeGate> gate_;
  std::unique_lock<std::shared_mutex> hold_;
};

// How many leavers of the store's active space wait for the changes under
// way (a test hook).
int space_leavings_waiting(const AppState& state);

}  // namespace zarvo
