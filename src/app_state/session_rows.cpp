// Moving session rows between the store and per-session groups.
#include "app_state/session_rows.h"

#include <map>

#include "helpers/time_ids.h"

namespace zarvo {

std::vector<SessionRowGroup> group_session_rows(AppStore& store) {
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
  for (auto& row : store.chat_messages) group_of(row.session_id).chat_messages.push_back(std::move(row));
  for (auto& row : store.session_transcript_records)
    group_of(row.session_id).session_transcript_records.push_back(std::move(row));
  for (auto& row : store.session_checkpoints) group_of(row.session_id).session_checkpoints.push_back(std::move(row));
  for (auto& row : store.session_tool_results) group_of(row.session_id).session_tool_results.push_back(std::move(row));
  store.chat_messages.clear();
  store.session_transcript_records.clear();
  store.session_checkpoints.clear();
  store.session_tool_results.clear();
  std::vector<SessionRowGroup> out;
  out.reserve(groups.size());
  for (auto& [id, g] : groups) out.push_back(std::move(g));
  return out;
}

void append_session_rows(AppStore& store, SessionRowGroup&& group) {
  auto move_all = [](auto& from, auto& to) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  };
  move_all(group.chat_messages, store.chat_messages);
  move_all(group.session_transcript_records, store.session_transcript_records);
  move_all(group.session_checkpoints, store.session_checkpoints);
  move_all(group.session_tool_results, store.session_tool_results);
}

}  // namespace zarvo
