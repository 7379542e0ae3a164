// The account of the rows appended to each session since the writer's copy.
#include "app_state/session_row_appends.h"

#include <atomic>
#include <utility>

namespace zarvo {

namespace {

uint64_t next_epoch() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// An account of more sessions than this is dropped: changes saved only by
// direct saves (which never take it) must not grow it without end.
constexpr size_t kMostAccountedSessions = 1 << 14;

SessionRowCounts no_rows() {
  SessionRowCounts counts{};
  counts.fill(0);
  return counts;
}

}  // namespace

SessionRowAppends::SessionRowAppends() : epoch_(next_epoch()) {}
SessionRowAppends::SessionRowAppends(const SessionRowAppends&) : epoch_(next_epoch()) {}
SessionRowAppends::SessionRowAppends(SessionRowAppends&&) noexcept : epoch_(next_epoch()) {}
SessionRowAppends& SessionRowAppends::operator=(const SessionRowAppends&) {
  all_changed();
  return *this;
}
SessionRowAppends& SessionRowAppends::operator=(SessionRowAppends&&) noexcept {
  all_changed();
  return *this;
}

void SessionRowAppends::appended(const std::string& session_id, size_t kind) {
  if (kind >= kGroupedSessionRowKinds) return;
  auto [at, added] = sessions_.try_emplace(session_id, no_rows());
  if (at->second[kind] != kRowsChangedOtherwise) ++at->second[kind];
  if (added && sessions_.size() > kMostAccountedSessions) all_changed();
}

void SessionRowAppends::changed_otherwise(const std::string& session_id, size_t kind) {
  if (kind >= kGroupedSessionRowKinds) return;
  auto [at, added] = sessions_.try_emplace(session_id, no_rows());
  at->second[kind] = kRowsChangedOtherwise;
  if (added && sessions_.size() > kMostAccountedSessions) all_changed();
}

void SessionRowAppends::all_changed() {
  epoch_ = next_epoch();
  sessions_.clear();
}

SessionRowAppendsTaken SessionRowAppends::take() {
  SessionRowAppendsTaken taken{epoch_, std::move(sessions_)};
  sessions_.clear();
  return taken;
}

}  // namespace zarvo
