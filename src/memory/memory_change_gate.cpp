// One gate per store (by its path), for the whole process: a handful at most.
#include "memory/memory_change_gate.h"

#include <map>
#include <mutex>
#include <string>

namespace zarvo {

namespace {

std::shared_ptr<MemoryChangeGate> change_gate(const AppState& state) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::shared_ptr<MemoryChangeGate>> registry;
  const std::string key = state.store_path.lexically_normal().string();
  std::lock_guard guard(registry_mutex);
  auto& gate = registry[key];
  if (!gate) gate = std::make_shared<MemoryChangeGate>();
  return gate;
}

}  // namespace

MemoryChangeUnderWay::MemoryChangeUnderWay(const AppState& state)
    : gate_(change_gate(state)), hold_(gate_->mutex), turn_(gate_->turn) {}

SpaceLeaving::SpaceLeaving(const AppState& state) : gate_(change_gate(state)), hold_(gate_->mutex, std::defer_lock) {
  ++gate_->leavers_waiting;
  hold_.lock();
  --gate_->leavers_waiting;
}

int space_leavings_waiting(const AppState& state) { return change_gate(state)->leavers_waiting.load(); }

}  // namespace zarvo
