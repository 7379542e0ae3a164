// The account of the rows appended to each session since the writer's copy.
#include "app_state/session_row_appends.h"

#include <utility>

namespace zarvo {

namespace {

// An account of more sessions than this is dropped: changes saved only by
// direct saves (which never take it) must not grow it without end.
constexpr size_t kMostAccountedSessions = 1 << 14;

SessionRowCounts no_rows() {
  SessionRowCounts counts{};
  counts.fill(0);
  return counts;
}

}  // namespace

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
  epoch_.advance();
  sessions_.clear();
}

SessionRowAppendsTaken SessionRowAppends::take() {
  SessionRowAppendsTaken taken{epoch_.value(), std::move(sessions_)};
  sessions_.clear();
  return taken;
}

}  // namespace zarvo
