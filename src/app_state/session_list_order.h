// The order of the chat session list ("chat:get-sessions"): newest first by
// `updatedAt` as text, sessions with equal times in store order. It is kept
// beside the list as the store positions in that order, so a listing walks
// the sessions once instead of sorting them. Operations that add, remove or
// re-time a session bring it up to date; a listing checks it against the list
// itself and sorts again only when some other change left it stale. It is
// never stored and never makes two stores differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarvo {

struct AppStore;

struct SessionListOrder {
  // Store positions, newest first. Mutable: a listing under the store lock
  // repairs it in place.
  mutable std::vector<uint32_t> positions;

  bool operator==(const SessionListOrder&) const { return true; }
};

// The positions of the store's chat sessions in list order. The caller holds
// the store.
const std::vector<uint32_t>& chat_session_order(const AppStore& store);

// Whether the kept order is the list's order as it stands (without repairing).
bool chat_session_order_current(const AppStore& store);

// The list order computed from scratch: a stable sort by `updatedAt`, greatest first.
std::vector<uint32_t> sorted_chat_session_positions(const AppStore& store);

// After the session at `position` was appended or given a new `updatedAt`.
void note_session_timed(AppStore& store, size_t position);
// Before the sessions with these ids leave the list.
void note_sessions_leaving(AppStore& store, const std::vector<std::string>& session_ids);

}  // namespace zarvo
