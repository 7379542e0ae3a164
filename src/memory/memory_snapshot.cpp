// The kept snapshot is the latest one built; generations are unique across
// stores, so one kept copy can never answer for memories it does not hold.
#include "memory/memory_snapshot.h"

#include <mutex>
#include <optional>

#include "app_state/memory_generation.h"
#include "app_state/store_access.h"
#include "memory/memory_index.h"

namespace zarvo {

namespace {

// A leaf lock: nothing else is taken while it is held.
std::mutex g_kept_mutex;
std::shared_ptr<const MemorySnapshot> g_kept;

std::shared_ptr<const MemorySnapshot> kept_at(uint64_t generation) {
  std::lock_guard guard(g_kept_mutex);
  return g_kept && g_kept->generation == generation ? g_kept : nullptr;
}

}  // namespace

const UserMemoryRecord* MemorySnapshot::find(const std::string& id) const {
  auto it = first_by_id.find(id);
  return it == first_by_id.end() ? nullptr : &memories[it->second];
}

std::shared_ptr<const MemorySnapshot> make_memory_snapshot(uint64_t generation,
                                                           std::vector<UserMemoryRecord> memories) {
  auto snapshot = std::make_shared<MemorySnapshot>();
  snapshot->generation = generation;
  snapshot->memories = std::move(memories);
  snapshot->first_by_id.reserve(snapshot->memories.size());
  for (size_t i = 0; i < snapshot->memories.size(); ++i) snapshot->first_by_id.emplace(snapshot->memories[i].id, i);
  snapshot->fingerprint = memory_snapshot_fingerprint(snapshot->memories);
  std::shared_ptr<const MemorySnapshot> out = std::move(snapshot);
  std::lock_guard guard(g_kept_mutex);
  if (!g_kept || g_kept->generation < generation) g_kept = out;
  return out;
}

Result<std::shared_ptr<const MemorySnapshot>> shared_memory_snapshot(const AppState& state) {
  struct Taken {
    uint64_t generation = 0;
    std::shared_ptr<const MemorySnapshot> kept;
    std::optional<std::vector<UserMemoryRecord>> copy;
  };
  auto taken = with_store(state, [](const AppStore& store) {
    Taken out;
    out.generation = memory_lists_generation(store);
    out.kept = kept_at(out.generation);
    if (!out.kept) out.copy = store_list<UserMemoryRecord>(store);
    return out;
  });
  ZARVO_TRY_ASSIGN(Taken got, std::move(taken));
  if (got.kept) return got.kept;
  return make_memory_snapshot(got.generation, std::move(*got.copy));
}

}  // namespace zarvo
