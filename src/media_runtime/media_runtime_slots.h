// The runtime's task kinds, its slot pool (tasks in flight per provider), and
// the claim that leases due attempts to tasks fairly across six lanes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "media_runtime/media_job_records.h"

namespace zarvo {

inline constexpr int64_t kMediaLeaseMs = 1'200'000;

// A job's next state its task could not write when it ended
// (media_runtime/unwritten_moves.h).
struct UnwrittenMove {
  std::string job_id;
  std::function<Status()> move;
};

struct MediaRuntimeSlots {
  std::mutex lock;
  std::map<std::string, uint32_t> image_submit_per_provider;
  std::map<std::string, uint32_t> video_submit_per_provider;
  std::map<std::string, uint32_t> audio_submit_per_provider;
  std::map<std::string, uint32_t> voice_clone_submit_per_provider;
  std::map<std::string, uint32_t> video_download_per_provider;
  uint32_t video_poll_in_flight = 0;
  // Attempts whose task runs now, by attempt id, with their lease owner: the
  // loop renews their leases while they run.
  std::map<std::string, std::string> running_attempts;
  // The moves of ended tasks still to be written, by attempt id.
  std::map<std::string, UnwrittenMove> unwritten_moves;
};

struct MediaTaskKind {
  std::string_view task_kind;
  std::string_view job_kind;
  std::string_view claimable_status;
  bool due_by_next_poll;
  std::string_view lease_owner;
  std::string_view claimed_status;
};
// The eight task kinds in the order each pass claims them.
const std::vector<MediaTaskKind>& media_task_kinds();
const MediaTaskKind* find_media_task_kind(std::string_view task_kind);

// The job's provider key for slots: as stored when not blank, else "default".
std::string media_slot_provider_key(const MediaJobRow& job);

// Starts the task of a claimed attempt; the task gives its slot back.
using MediaTaskStarter =
    std::function<void(AppState&, const std::shared_ptr<MediaRuntimeSlots>&, const MediaTaskKind&, MediaJobRecord)>;

// One claim of a task kind: due attempts, fair order, slots, guarded leases,
// "generation:job-updated", then `start` for each claimed one.
Status claim_media_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, const MediaTaskKind& kind,
                        const MediaTaskStarter& start);
// The claim's fair order of candidates (at most 24), exposed for tests.
std::vector<MediaJobRecord> order_media_claim_candidates(std::vector<MediaJobRecord> candidates);

bool take_media_runtime_slot(MediaRuntimeSlots& slots, const MediaJobRecord& job, std::string_view task_kind);
void release_media_runtime_slot(MediaRuntimeSlots& slots, const MediaJobRecord& job, std::string_view task_kind);

// Gives back one unit of a per-provider count (removing a key at zero).
void release_provider_count(std::map<std::string, uint32_t>& counts, const std::string& key);

}  // namespace zarvo
