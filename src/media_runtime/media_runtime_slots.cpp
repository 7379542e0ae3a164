// Task kinds, the slot pool and the claim of due attempts.
#include "media_runtime/media_runtime_slots.h"

#include <array>
#include <deque>

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_rows.h"
#include "media_runtime/media_job_transitions.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_wake.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

namespace {

constexpr int64_t kCandidateRows = 96;
constexpr size_t kClaimsPerPass = 24;

struct SlotCounter {
  std::map<std::string, uint32_t>* per_provider = nullptr;
  uint32_t* total = nullptr;
  uint32_t limit = 0;
};

SlotCounter counter_of(MediaRuntimeSlots& slots, std::string_view task_kind) {
  if (task_kind == "image-submit") return {&slots.image_submit_per_provider, nullptr, 8};
  if (task_kind == "video-submit" || task_kind == "video-sequence-submit")
    return {&slots.video_submit_per_provider, nullptr, 4};
  if (task_kind == "audio-submit" || task_kind == "audio-sequence-submit")
    return {&slots.audio_submit_per_provider, nullptr, 6};
  if (task_kind == "voice-clone-submit") return {&slots.voice_clone_submit_per_provider, nullptr, 2};
  if (task_kind == "video-download") return {&slots.video_download_per_provider, nullptr, 3};
  if (task_kind == "video-poll") return {nullptr, &slots.video_poll_in_flight, 32};
  return {};
}

std::string sql_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

Result<std::vector<MediaJobRecord>> due_candidates(SqliteConnection& db, const MediaTaskKind& kind) {
  // The text is the same on every pass (the time is bound), so the
  // connection prepares it once and keeps it.
  std::string sql = std::string("SELECT j.*, ") + kJoinedAttemptColumns +
                    " FROM media_jobs j JOIN media_job_attempts a ON a.job_id "
                    "= j.job_id AND a.attempt_no = "
                    "j.current_attempt_no WHERE j.kind = ?1 AND j.archived_at "
                    "IS NULL AND j.status IN (" +
                    sql_literal(kind.claimable_status) +
                    ") AND COALESCE(a.lease_expires_at, 0) <= ?3 AND COALESCE(a.retry_not_before_at, 0) <= ?3";
  if (kind.due_by_next_poll) sql += " AND COALESCE(a.next_poll_at, 0) <= ?3";
  sql += " ORDER BY j.created_at ASC, j.job_id ASC LIMIT ?2";
  ZARVO_TRY_ASSIGN(BorrowedStatement query_kept, BorrowedStatement::borrow(db, sql));
  SqliteStatement& query = *query_kept;
  query.bind(1, kind.job_kind).bind(2, kCandidateRows).bind(3, now_millis());
  std::vector<MediaJobRecord> rows;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(MediaJobRecord record, media_job_joined_row(query));
    rows.push_back(std::move(record));
  }
  return rows;
}

}  // namespace

const std::vector<MediaTaskKind>& media_task_kinds() {
  static const std::vector<MediaTaskKind> kinds{
      {"image-submit", "image", kMediaJobQueued, false, "media-runtime:image-submit", kMediaJobSubmitting},
      {"video-submit", "video", kMediaJobQueued, false, "media-runtime:video-submit", kMediaJobSubmitting},
      {"video-sequence-submit", "video_sequence", kMediaJobQueued, false, "media-runtime:video-sequence-submit",
       kMediaJobSubmitting},
      {"audio-submit", "audio", kMediaJobQueued, false, "media-runtime:audio-submit", kMediaJobSubmitting},
      {"audio-sequence-submit", "audio_sequence", kMediaJobQueued, false, "media-runtime:audio-sequence-submit",
       kMediaJobSubmitting},
      {"voice-clone-submit", "voice_clone", kMediaJobQueued, false, "media-runtime:voice-clone-submit",
       kMediaJobSubmitting},
      {"video-poll", "video", kMediaJobPolling, true, "media-runtime:video-poll", kMediaJobPolling},
      {"video-download", "video", kMediaJobDownloading, false, "media-runtime:video-download", kMediaJobDownloading},
  };
  return kinds;
}

const MediaTaskKind* find_media_task_kind(std::string_view task_kind) {
  for (const auto& kind : media_task_kinds())
    if (kind.task_kind == task_kind) return &kind;
  return nullptr;
}

std::string media_slot_provider_key(const MediaJobRow& job) {
  return trim_text(job.provider_key).empty() ? "default" : job.provider_key;
}

void release_provider_count(std::map<std::string, uint32_t>& counts, const std::string& key) {
  auto found = counts.find(key);
  if (found == counts.end()) return;
  if (found->second <= 1) counts.erase(found);
  else --found->second;
}

bool take_media_runtime_slot(MediaRuntimeSlots& slots, const MediaJobRecord& job, std::string_view task_kind) {
  std::lock_guard lock(slots.lock);
  SlotCounter counter = counter_of(slots, task_kind);
  if (counter.total) {
    if (*counter.total >= counter.limit) return false;
    ++*counter.total;
    return true;
  }
  if (!counter.per_provider) return false;
  std::string key = media_slot_provider_key(job.job);
  uint32_t& count = (*counter.per_provider)[key];
  if (count >= counter.limit) return false;
  ++count;
  return true;
}

void release_media_runtime_slot(MediaRuntimeSlots& slots, const MediaJobRecord& job, std::string_view task_kind) {
  {
    std::lock_guard lock(slots.lock);
    SlotCounter counter = counter_of(slots, task_kind);
    if (counter.total) {
      if (*counter.total > 0) --*counter.total;
    } else if (counter.per_provider) {
      release_provider_count(*counter.per_provider, media_slot_provider_key(job.job));
    }
  }
  // A free slot may let a waiting job start.
  wake_media_runtime();
}

std::vector<MediaJobRecord> order_media_claim_candidates(std::vector<MediaJobRecord> candidates) {
  if (candidates.size() < 2) return candidates;
  constexpr std::array<size_t, 6> kTakes{5, 3, 2, 1, 1, 1};
  std::array<std::deque<MediaJobRecord>, 6> lanes;
  for (auto& candidate : candidates) {
    bool free = candidate.job.queue_mode == "free_creation";
    const std::string& priority = candidate.job.priority;
    size_t band = priority == "interactive" ? 0 : priority == "batch" ? 1 : 2;
    lanes[band * 2 + (free ? 0 : 1)].push_back(std::move(candidate));
  }
  std::vector<MediaJobRecord> ordered;
  while (ordered.size() < kClaimsPerPass) {
    bool any = false;
    for (size_t lane = 0; lane < lanes.size(); ++lane)
      for (size_t taken = 0; taken < kTakes[lane] && !lanes[lane].empty(); ++taken) {
        if (ordered.size() >= kClaimsPerPass) break;
        ordered.push_back(std::move(lanes[lane].front()));
        lanes[lane].pop_front();
        any = true;
      }
    if (!any) break;
  }
  return ordered;
}

Status claim_media_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, const MediaTaskKind& kind,
                        const MediaTaskStarter& start) {
  std::vector<MediaJobRecord> candidates;
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(candidates, due_candidates(*db, kind));
  }
  for (auto& candidate : order_media_claim_candidates(std::move(candidates))) {
    if (!take_media_runtime_slot(*slots, candidate, kind.task_kind)) continue;
    Result<bool> leased = [&]() -> Result<bool> {
      ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
      return claim_media_job(*db, candidate, kind.claimed_status, kind.lease_owner, now_millis() + kMediaLeaseMs);
    }();
    if (!leased.ok()) {
      release_media_runtime_slot(*slots, candidate, kind.task_kind);
      return std::move(leased).take_error();
    }
    if (!*leased) {
      release_media_runtime_slot(*slots, candidate, kind.task_kind);
      continue;
    }
    emit_media_job_updated(state, candidate.job.job_id);
    start(state, slots, kind, std::move(candidate));
  }
  return {};
}

}  // namespace zarvo
