// The kept order of the chat session list.
#include "app_state/session_list_order.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "app_state/app_store.h"

namespace zarvo {

namespace {

// Whether position a is listed before position b: a greater `updatedAt` text
// first, and among equal ones the earlier in the store.
bool listed_before(const std::vector<ChatSessionRecord>& sessions, uint32_t a, uint32_t b) {
  int cmp = sessions[a].updated_at.compare(sessions[b].updated_at);
  return cmp > 0 || (cmp == 0 && a < b);
}

bool order_matches(const std::vector<ChatSessionRecord>& sessions, const std::vector<uint32_t>& positions) {
  if (positions.size() != sessions.size()) return false;
  std::vector<bool> seen(sessions.size(), false);
  for (size_t k = 0; k < positions.size(); ++k) {
    uint32_t p = positions[k];
    if (p >= sessions.size() || seen[p]) return false;
    seen[p] = true;
    if (k > 0 && !listed_before(sessions, positions[k - 1], p)) return false;
  }
  return true;
}

}  // namespace

std::vector<uint32_t> sorted_chat_session_positions(const AppStore& store) {
  const auto& sessions = store.chat_sessions;
  std::vector<uint32_t> positions(sessions.size());
  std::iota(positions.begin(), positions.end(), 0u);
  std::stable_sort(positions.begin(), positions.end(),
                   [&](uint32_t a, uint32_t b) { return sessions[a].updated_at > sessions[b].updated_at; });
  return positions;
}

bool chat_session_order_current(const AppStore& store) {
  return order_matches(store.chat_sessions, store.chat_session_order.positions);
}

const std::vector<uint32_t>& chat_session_order(const AppStore& store) {
  if (!chat_session_order_current(store)) store.chat_session_order.positions = sorted_chat_session_positions(store);
  return store.chat_session_order.positions;
}

void note_session_timed(AppStore& store, size_t position) {
  auto& positions = store.chat_session_order.positions;
  const auto& sessions = store.chat_sessions;
  if (position >= sessions.size()) return;
  const auto p = static_cast<uint32_t>(position);
  std::erase(positions, p);
  // The others keep their order; the session goes where it now belongs.
  auto at = std::partition_point(positions.begin(), positions.end(), [&](uint32_t other) {
    return other < sessions.size() && listed_before(sessions, other, p);
  });
  positions.insert(at, p);
}

void note_sessions_leaving(AppStore& store, const std::vector<std::string>& session_ids) {
  const std::set<std::string> leaving(session_ids.begin(), session_ids.end());
  const auto& sessions = store.chat_sessions;
  // Each remaining session moves down by the number of leaving ones before it.
  std::vector<uint32_t> shift(sessions.size(), 0);
  std::vector<bool> gone(sessions.size(), false);
  uint32_t removed = 0;
  for (size_t i = 0; i < sessions.size(); ++i) {
    shift[i] = removed;
    if (leaving.count(sessions[i].id)) {
      gone[i] = true;
      ++removed;
    }
  }
  if (removed == 0) return;
  auto& positions = store.chat_session_order.positions;
  std::vector<uint32_t> kept;
  kept.reserve(positions.size());
  for (uint32_t p : positions) {
    if (p >= sessions.size() || gone[p]) continue;
    kept.push_back(p - shift[p]);
  }
  positions = std::move(kept);
}

}  // namespace zarvo
