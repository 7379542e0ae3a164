#include "app_state/session_id_index.h"

namespace zarvo {

std::optional<size_t> indexed_session_position(SessionIdIndex& index, const std::vector<ChatSessionRecord>& sessions,
                                               const std::string& session_id) {
  std::lock_guard guard(*index.lock);
  if (auto it = index.positions.find(session_id); it != index.positions.end()) {
    if (it->second < sessions.size() && sessions[it->second].id == session_id) return it->second;
    index.positions.erase(it);
  }
  for (size_t i = 0; i < sessions.size(); ++i) {
    if (sessions[i].id != session_id) continue;
    // Ids of sessions gone since are dropped once they outnumber the list.
    if (index.positions.size() > sessions.size() + 64) index.positions.clear();
    index.positions[session_id] = i;
    return i;
  }
  return std::nullopt;
}

}  // namespace zarvo
