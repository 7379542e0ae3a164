// The store writer's held rows of whole sessions.
#include "app_state/session_rows_held.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app_state/app_store.h"
#include "app_state/session_record_marks.h"
#include "app_state/session_rows.h"

namespace zarvo {

namespace {

bool any_changed_otherwise(const SessionRowCounts& counts) {
  return std::any_of(counts.begin(), counts.end(), [](int64_t n) { return n == kRowsChangedOtherwise; });
}

// Calls fn(kind index, kind) for each kind of the row group.
template <class Fn>
void for_each_grouped_kind(Fn&& fn) {
  for_each_session_row_kind([&](const auto& kind) {
    using Kind = std::decay_t<decltype(kind)>;
    if constexpr (Kind::kInGroup) fn(grouped_session_row_kind<typename Kind::Row>(), kind);
  });
}

}  // namespace

SessionRowsPlan plan_session_rows_copy(AppStore& store, HeldSessionRows& held, const std::set<std::string>& changed,
                                       bool all) {
  SessionRowAppendsTaken account = store.session_row_appends.take();
  if (all || account.epoch != held.epoch) {
    held.sessions.clear();
    held.epoch = account.epoch;
  }
  SessionRowsPlan plan;
  if (all) return plan;
  // A session told of but not to be written keeps nothing held.
  for (const auto& [id, counts] : account.sessions)
    if (!changed.count(id)) held.sessions.erase(id);
  for (const auto& id : changed) {
    if (!session_records_whole(store, id)) {
      held.sessions.erase(id);
      continue;
    }
    plan.taken.totals[id].fill(0);
    auto found = held.sessions.find(id);
    if (found == held.sessions.end()) continue;
    SessionRowCounts appended{};
    appended.fill(0);
    if (auto told = account.sessions.find(id); told != account.sessions.end()) appended = told->second;
    if (!any_changed_otherwise(appended)) {
      plan.appended[id] = appended;
      plan.taken.reused.emplace(id, std::move(found->second));
    }
    held.sessions.erase(found);
  }
  if (plan.taken.totals.empty()) return plan;
  // The store's totals of the whole sessions' rows; a held session whose
  // totals are not its held ones plus those appended is copied whole.
  for_each_grouped_kind([&](size_t index, const auto& kind) {
    for (const auto& row : store.*kind.store_list)
      if (auto t = plan.taken.totals.find(row.session_id); t != plan.taken.totals.end()) ++t->second[index];
  });
  for (auto it = plan.taken.reused.begin(); it != plan.taken.reused.end();) {
    const SessionRowTotals& now = plan.taken.totals[it->first];
    const SessionRowCounts& appended = plan.appended[it->first];
    bool follows = true;
    for (size_t k = 0; k < kGroupedSessionRowKinds; ++k)
      follows = follows && now[k] == it->second.store_totals[k] + static_cast<size_t>(appended[k]);
    if (follows) {
      ++it;
      continue;
    }
    plan.appended.erase(it->first);
    it = plan.taken.reused.erase(it);
  }
  return plan;
}

void splice_held_session_rows(AppStore& copy, SessionRowsTaken& taken) {
  if (taken.reused.empty()) return;
  for_each_grouped_kind([&](size_t, const auto& kind) {
    auto& list = copy.*kind.store_list;
    std::remove_reference_t<decltype(list)> joined;
    size_t room = list.size();
    for (auto& [id, session] : taken.reused) room += (session.rows.*kind.group_list).size();
    joined.reserve(room);
    for (auto& [id, session] : taken.reused) {
      auto& rows = session.rows.*kind.group_list;
      joined.insert(joined.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
      rows.clear();
    }
    joined.insert(joined.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    list = std::move(joined);
  });
  taken.reused.clear();
}

void hold_written_session_rows(HeldSessionRows& held, std::vector<SessionRowGroup>& groups,
                               const SessionRowsTaken& taken) {
  for (auto& group : groups) {
    auto totals = taken.totals.find(group.session_id);
    if (totals == taken.totals.end()) continue;
    const std::string id = group.session_id;
    held.sessions[id] = HeldSessionRows::Session{std::move(group), totals->second};
  }
}

}  // namespace zarvo
