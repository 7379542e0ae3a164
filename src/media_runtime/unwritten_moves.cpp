#include "media_runtime/unwritten_moves.h"

#include <array>
#include <string_view>
#include <vector>

#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_states.h"
#include "media_runtime/media_job_writes.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 6> kLeasedStates{kMediaJobSubmitting,  kMediaJobPolling,
                                                        kMediaJobDownloading, kMediaJobBinding,
                                                        kMediaJobPersisting,  kMediaJobCancelRequested};

bool stands_as_left(AppState& state, const std::string& job_id, const std::string& attempt_id) {
  auto db = open_media_jobs_db(state);
  if (!db.ok()) return true;
  auto loaded = load_media_job_row(**db, job_id);
  if (!loaded.ok()) return true;
  if (!*loaded) return false;
  const MediaJobRecord& record = **loaded;
  if (record.attempt.attempt_id != attempt_id || !record.attempt.lease_owner) return false;
  for (std::string_view status : kLeasedStates)
    if (record.job.status == status) return true;
  return false;
}

}  // namespace

void keep_unwritten_move(MediaRuntimeSlots& slots, const MediaJobRecord& claimed, std::function<Status()> move) {
  std::lock_guard lock(slots.lock);
  slots.unwritten_moves[claimed.attempt.attempt_id] = UnwrittenMove{claimed.job.job_id, std::move(move)};
}

void retry_unwritten_moves(AppState& state, MediaRuntimeSlots& slots) {
  std::vector<std::pair<std::string, UnwrittenMove>> kept;
  {
    std::lock_guard lock(slots.lock);
    for (const auto& [attempt_id, move] : slots.unwritten_moves)
      if (!slots.running_attempts.count(attempt_id)) kept.emplace_back(attempt_id, move);
  }
  for (const auto& [attempt_id, move] : kept) {
    bool done = !stands_as_left(state, move.job_id, attempt_id) || move.move().ok();
    if (!done) continue;
    std::lock_guard lock(slots.lock);
    slots.unwritten_moves.erase(attempt_id);
  }
}

bool has_unwritten_moves(MediaRuntimeSlots& slots) {
  std::lock_guard lock(slots.lock);
  return !slots.unwritten_moves.empty();
}

}  // namespace zarvo
