// The record kinds a chat session owns, declared once: each kind's store
// list and, for the kinds kept in a session's row group (and artifacts file),
// its list there. Prune, group, append, de-duplication and the session file
// lines all walk this one table, so a new kind is one line here.
#pragma once

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/session_index.h"

namespace zarvo {

// A kind that lives only in the store and the session file, not in the group.
struct NotInRowGroup {};

template <class T, class GroupList>
struct SessionRowKind {
  using Row = T;
  static constexpr bool kInGroup = !std::is_same_v<GroupList, NotInRowGroup>;
  std::vector<T> AppStore::*store_list;
  GroupList group_list;
};

template <class T>
constexpr auto session_row_kind(std::vector<T> AppStore::*store_list, std::vector<T> SessionRowGroup::*group_list) {
  return SessionRowKind<T, std::vector<T> SessionRowGroup::*>{store_list, group_list};
}
template <class T>
constexpr auto session_row_kind(std::vector<T> AppStore::*store_list) {
  return SessionRowKind<T, NotInRowGroup>{store_list, {}};
}

// In the order their lines follow the session line in a session file.
inline constexpr auto kSessionRowKinds = std::tuple{
    session_row_kind(&AppStore::chat_messages, &SessionRowGroup::chat_messages),
    session_row_kind(&AppStore::session_transcript_records, &SessionRowGroup::session_transcript_records),
    session_row_kind(&AppStore::session_checkpoints, &SessionRowGroup::session_checkpoints),
    session_row_kind(&AppStore::session_tool_results, &SessionRowGroup::session_tool_results),
    session_row_kind(&AppStore::session_context_records),
};

// The place of T among the kinds a session's row group holds (the order
// above, app_state/session_row_appends.h), or kGroupedSessionRowKinds for a
// kind outside the group.
template <class T>
constexpr size_t grouped_session_row_kind() {
  size_t found = kGroupedSessionRowKinds, at = 0;
  std::apply(
      [&](const auto&... kind) {
        (
            [&] {
              using Kind = std::decay_t<decltype(kind)>;
              if constexpr (Kind::kInGroup) {
                if (std::is_same_v<typename Kind::Row, T>) found = at;
                ++at;
              }
            }(),
            ...);
      },
      kSessionRowKinds);
  return found;
}
static_assert(grouped_session_row_kind<SessionToolResultRecord>() == kGroupedSessionRowKinds - 1);

template <class Fn>
constexpr void for_each_session_row_kind(Fn&& fn) {
  std::apply([&](const auto&... kind) { (fn(kind), ...); }, kSessionRowKinds);
}

// Each of these that moves rows of a store's lists moves the store's tool
// result and chat message generations on (app_state/store_lists.h).

// Removes every row of the given sessions from the store.
void erase_session_rows(AppStore& store, const std::set<std::string>& session_ids);

// Moves every grouped row out of the store into one group per session id,
// groups in byte order of the ids, rows in store order.
std::vector<SessionRowGroup> group_session_rows(AppStore& store);
// Appends a group's rows to the ends of the store's lists.
void append_session_rows(AppStore& store, SessionRowGroup&& group);

// Drops every row of the group's lists that is equal in whole to an earlier
// one, keeping the first and the order. Ids are the millisecond clock, so
// rows that only share an id are different rows and stay.
void dedupe_session_artifacts(SessionRowGroup& group);

// Puts the rows of a session's file before the rows held in memory, so a
// rewrite keeps the session's whole history; a memory row equal in whole to
// a file row is not repeated. Rows without an id (contexts) are the file's
// only while memory holds none for the session. Kinds outside the group are
// merged into `store`'s lists.
void merge_session_file_rows(SessionRowGroup& group, AppStore& store,
                             const std::vector<SessionFileEntry>& file_entries);

// Adds a session file's rows to the store's lists (a lazy load): each kind's
// rows of the file go before the store's rows of that session, skipping rows
// equal in whole to one the store holds. Contexts only when the store holds
// none for the session.
void insert_session_file_rows(AppStore& store, const std::string& session_id,
                              const std::vector<SessionFileEntry>& file_entries);

// The lines of one session's file: its session line, then its rows kind by
// kind (rows outside the group come from `store`, picked by session id).
std::vector<SessionFileEntry> session_file_lines(const ChatSessionRecord& session, const SessionRowGroup* group,
                                                 const AppStore& store);

}  // namespace zarvo
