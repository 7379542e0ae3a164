// Moving session rows between the store, per-session groups and session files.
#include "app_state/session_rows.h"

#include <algorithm>
#include <map>
#include <type_traits>

#include "helpers/time_ids.h"

namespace zarvo {

namespace {

// Every grouped list of the row group has its line in the table.
constexpr size_t grouped_kind_count() {
  size_t n = 0;
  for_each_session_row_kind([&](const auto& kind) { n += std::decay_t<decltype(kind)>::kInGroup ? 1 : 0; });
  return n;
}
constexpr size_t group_list_count() {
  size_t n = 0;
  std::apply([&](const auto&... f) { ((n += IsVector<typename std::decay_t<decltype(f)>::Type>::value ? 1 : 0), ...); },
             SessionRowGroup::record_fields());
  return n;
}
static_assert(grouped_kind_count() == group_list_count(), "every list of a session row group is a session row kind");

template <class T>
constexpr bool has_row_id = requires(const T& row) {
  row.id;
};

template <class T>
void move_all(std::vector<T>& from, std::vector<T>& to) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
}

template <class T>
std::vector<T> rows_of_kind(const std::vector<SessionFileEntry>& entries) {
  std::vector<T> out;
  for (const auto& e : entries)
    if (const T* row = std::get_if<T>(&e)) out.push_back(*row);
  return out;
}

// Rows are the same row only when equal in whole, as written: ids repeat
// within a millisecond, and 1 and 1.0 are different values.
template <class T>
std::string row_text(const T& row) {
  return record_text(row);
}

// The file's rows, then memory's rows that the file does not already hold.
template <class T>
std::vector<T> merged_whole(std::vector<T> file_rows, std::vector<T>&& memory_rows) {
  std::set<std::string> held;
  for (const auto& row : file_rows) held.insert(row_text(row));
  for (auto& row : memory_rows)
    if (!held.count(row_text(row))) file_rows.push_back(std::move(row));
  return file_rows;
}

// The generations of the lists whose rows moved.
void rows_moved(AppStore& store) {
  store.tool_result_generation.advance();
  store.chat_message_generation.advance();
  store.session_row_appends.all_changed();
}

}  // namespace

void erase_session_rows(AppStore& store, const std::set<std::string>& session_ids) {
  rows_moved(store);
  for_each_session_row_kind([&](const auto& kind) {
    std::erase_if(store.*kind.store_list, [&](const auto& row) { return session_ids.count(row.session_id) > 0; });
  });
}

std::vector<SessionRowGroup> group_session_rows(AppStore& store) {
  rows_moved(store);
  std::map<std::string, SessionRowGroup> groups;
  auto group_of = [&](const std::string& session_id) -> SessionRowGroup& {
    auto it = groups.find(session_id);
    if (it == groups.end()) {
      SessionRowGroup g;
      g.session_id = session_id;
      g.updated_at = now_millis_text();
      it = groups.emplace(session_id, std::move(g)).first;
    }
    return it->second;
  };
  for_each_session_row_kind([&](const auto& kind) {
    if constexpr (std::decay_t<decltype(kind)>::kInGroup) {
      auto& rows = store.*kind.store_list;
      for (auto& row : rows) (group_of(row.session_id).*kind.group_list).push_back(std::move(row));
      rows.clear();
    }
  });
  std::vector<SessionRowGroup> out;
  out.reserve(groups.size());
  for (auto& [id, g] : groups) out.push_back(std::move(g));
  return out;
}

void append_session_rows(AppStore& store, SessionRowGroup&& group) {
  rows_moved(store);
  for_each_session_row_kind([&](const auto& kind) {
    if constexpr (std::decay_t<decltype(kind)>::kInGroup) move_all(group.*kind.group_list, store.*kind.store_list);
  });
}

void dedupe_session_artifacts(SessionRowGroup& group) {
  for_each_session_row_kind([&](const auto& kind) {
    if constexpr (std::decay_t<decltype(kind)>::kInGroup) {
      auto& rows = group.*kind.group_list;
      std::set<std::string> seen;
      std::erase_if(rows, [&](const auto& row) { return !seen.insert(row_text(row)).second; });
    }
  });
}

void merge_session_file_rows(SessionRowGroup& group, AppStore& store,
                             const std::vector<SessionFileEntry>& file_entries) {
  rows_moved(store);
  for_each_session_row_kind([&](const auto& kind) {
    using Kind = std::decay_t<decltype(kind)>;
    using T = typename Kind::Row;
    std::vector<T> file_rows = rows_of_kind<T>(file_entries);
    std::erase_if(file_rows, [&](const T& row) { return row.session_id != group.session_id; });
    if constexpr (Kind::kInGroup) {
      group.*kind.group_list = merged_whole(std::move(file_rows), std::move(group.*kind.group_list));
    } else {
      auto& rows = store.*kind.store_list;
      bool memory_has_some =
          std::any_of(rows.begin(), rows.end(), [&](const T& row) { return row.session_id == group.session_id; });
      if (!memory_has_some) move_all(file_rows, rows);
    }
  });
}

void insert_session_file_rows(AppStore& store, const std::string& session_id,
                              const std::vector<SessionFileEntry>& file_entries) {
  rows_moved(store);
  for_each_session_row_kind([&](const auto& kind) {
    using T = typename std::decay_t<decltype(kind)>::Row;
    auto& rows = store.*kind.store_list;
    std::vector<T> file_rows = rows_of_kind<T>(file_entries);
    std::erase_if(file_rows, [&](const T& row) { return row.session_id != session_id; });
    auto first_held =
        std::find_if(rows.begin(), rows.end(), [&](const T& row) { return row.session_id == session_id; });
    if constexpr (!has_row_id<T>) {
      if (first_held != rows.end()) return;
    }
    std::set<std::string> held;
    for (auto it = first_held; it != rows.end(); ++it)
      if (it->session_id == session_id) held.insert(row_text(*it));
    std::erase_if(file_rows, [&](const T& row) { return !held.insert(row_text(row)).second; });
    rows.insert(first_held, std::make_move_iterator(file_rows.begin()), std::make_move_iterator(file_rows.end()));
  });
}

std::vector<SessionFileEntry> session_file_lines(const ChatSessionRecord& session, const SessionRowGroup* group,
                                                 const AppStore& store) {
  std::vector<SessionFileEntry> lines;
  lines.emplace_back(session);
  for_each_session_row_kind([&](const auto& kind) {
    if constexpr (std::decay_t<decltype(kind)>::kInGroup) {
      if (group)
        for (const auto& row : group->*kind.group_list) lines.emplace_back(row);
    } else {
      for (const auto& row : store.*kind.store_list)
        if (row.session_id == session.id) lines.emplace_back(row);
    }
  });
  return lines;
}

}  // namespace zarvo
