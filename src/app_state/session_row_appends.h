// Which rows of each session were appended to the store's lists since the
// store writer last copied them, so a save of a long session copies under
// the store lock only the rows its last copy lacks. Never stored, and never
// makes two stores differ.
//
// A store made, copied or replaced starts a new epoch and knows nothing of
// what the writer holds; so does a change that reaches a session's rows
// without saying which (`all_changed`). Within an epoch, a session's kind is
// either appended to (a count of rows, each at the end of its list) or
// changed otherwise, after which the writer copies that kind of the session
// whole again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "app_state/list_change_account.h"

namespace zarvo {

// The kinds a session's row group holds, in the order of kSessionRowKinds
// (app_state/session_rows.h): messages, transcript records, checkpoints,
// tool results.
inline constexpr size_t kGroupedSessionRowKinds = 4;

// Per kind, the rows appended since the last take, or kRowsChangedOtherwise.
using SessionRowCounts = std::array<int64_t, kGroupedSessionRowKinds>;
inline constexpr int64_t kRowsChangedOtherwise = -1;

struct SessionRowAppendsTaken {
  uint64_t epoch = 0;
  std::map<std::string, SessionRowCounts> sessions;
};

class SessionRowAppends {
 public:
  bool operator==(const SessionRowAppends&) const { return true; }

  void appended(const std::string& session_id, size_t kind);
  void changed_otherwise(const std::string& session_id, size_t kind);
  // A change whose sessions are not known: a new epoch.
  void all_changed();
  // What was told since the last take; the epoch stays.
  SessionRowAppendsTaken take();

 private:
  // A copy or an assignment draws a new one too: what a copy says of its
  // rows is never taken for the store's.
  ListChangeGeneration epoch_;
  std::map<std::string, SessionRowCounts> sessions_;
};

}  // namespace zarvo
