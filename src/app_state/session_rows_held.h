// The rows of whole sessions as the store writer last copied them, kept from
// pass to pass: a pass that writes a long session whose rows have only been
// appended to since (app_state/session_row_appends.h) copies under the store
// lock only the rows appended, and puts the held ones before them once the
// lock is let go. What the pass writes is what a copy of every row would
// write: the rows are the same, in the same order.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app_state/session_index.h"
#include "app_state/session_row_appends.h"

namespace zarvo {

struct AppStore;

// How many rows of each grouped kind the store held of a session.
using SessionRowTotals = std::array<size_t, kGroupedSessionRowKinds>;

struct HeldSessionRows {
  struct Session {
    // The session's group as the pass that copied it wrote it (repeated rows
    // dropped, which dropping again after more rows leaves as it is).
    SessionRowGroup rows;
    SessionRowTotals store_totals{};
  };
  // The epoch of the store's account these rows follow.
  uint64_t epoch = 0;
  std::map<std::string, Session> sessions;
};

// What a writer's copy took of the held rows.
struct SessionRowsTaken {
  // Sessions whose appended rows alone are in the copy: their held rows,
  // moved out until the pass gives them back.
  std::map<std::string, HeldSessionRows::Session> reused;
  // Every whole session of the copy with the store's totals of its rows.
  std::map<std::string, SessionRowTotals> totals;
};

// Under the store lock, before the session lists are copied: takes the
// store's account and decides, of the changed sessions, which are copied
// from their held rows (`taken.reused`, with their appended counts in
// `appended`); the rest are copied whole. `all`: every session is copied.
struct SessionRowsPlan {
  SessionRowsTaken taken;
  std::map<std::string, SessionRowCounts> appended;
};
SessionRowsPlan plan_session_rows_copy(AppStore& store, HeldSessionRows& held, const std::set<std::string>& changed,
                                       bool all);

// After the store lock: the held rows of the reused sessions go before the
// copy's rows of those sessions.
void splice_held_session_rows(AppStore& copy, SessionRowsTaken& taken);

// After a pass wrote the sessions' files: their groups are held for the
// next pass (whole sessions only).
void hold_written_session_rows(HeldSessionRows& held, std::vector<SessionRowGroup>& groups,
                               const SessionRowsTaken& taken);

}  // namespace zarvo
