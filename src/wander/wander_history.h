// The wander history as its readers see it: newest first, rebuilt from the
// older wander chat sessions when the list is empty, and the material the
// latest runs used.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/chat_records.h"
#include "records/wander_record.h"

namespace zarvo {

struct AppStore;

bool is_wander_session(const ChatSessionRecord& session);
// One "Item n:" block of an older session's material text as a card.
std::optional<Json> parse_legacy_wander_item(size_t n, const std::string& block);
// The settings key that marks the rebuild from older sessions as done: a
// history the user emptied stays empty.
inline constexpr const char* kWanderHistoryRebuiltKey = "wander_history_rebuilt";
bool wander_history_rebuilt(const AppStore& store);

// Records made from the store's older wander sessions; stores nothing.
std::vector<WanderHistoryRecord> rebuild_legacy_wander_history(const AppStore& store);
// Newest createdAt first, stable.
std::vector<WanderHistoryRecord> wander_history_newest_first(std::vector<WanderHistoryRecord> records);
// The trimmed ids of the items of the `n` newest records (the rebuilt ones
// when the store has none).
std::set<std::string> recent_wander_item_ids(const AppStore& store, size_t n);

}  // namespace zarvo
