// A shared copy of the store's memories, kept against the memory generation
// it was taken at: searches and recalls read it, with its id lookup and its
// fingerprint, at the cost of one lock hold until the memories change again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "records/memory_records.h"

namespace zarvo {

struct AppState;

struct MemorySnapshot {
  uint64_t generation = 0;
  std::vector<UserMemoryRecord> memories;
  // The position of the first memory with each id.
  std::unordered_map<std::string, size_t> first_by_id;
  // `memory_snapshot_fingerprint` of the memories.
  std::string fingerprint;

  // The first memory with this id, or null.
  const UserMemoryRecord* find(const std::string& id) const;
};

// Builds the lookup and the fingerprint of copies taken at `generation`,
// and keeps the result for the next caller that sees that generation.
std::shared_ptr<const MemorySnapshot> make_memory_snapshot(uint64_t generation, std::vector<UserMemoryRecord> memories);

// The snapshot of the store's memories as they stand: the kept one when the
// generation is unchanged, else a fresh copy. "状态锁已损坏" for a broken
// store lock.
Result<std::shared_ptr<const MemorySnapshot>> shared_memory_snapshot(const AppState& state);

}  // namespace zarvo
