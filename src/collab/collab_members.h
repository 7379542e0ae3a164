// Members of a collaboration session and their agent cards: adding a member,
// renaming it or changing its role, shutting it down, the card that states
// what a member is good at and how many executors it may run, and the empty
// member task plan every member starts with. The caller holds the store lock;
// nothing here locks, saves or emits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/collab_records.h"

namespace zarvo {

struct AppStore;

Result<CollabMemberRecord> collab_add_member(AppStore& store, const Json& payload);
Result<CollabMemberRecord> collab_update_member_profile(AppStore& store, const Json& payload);
// Shuts the member down ("offline" unless a status is given).
Result<CollabMemberRecord> collab_set_member_status(AppStore& store, const Json& payload);

// The bare card of a role: its capability row (by the trimmed, lower-cased
// role key) and the texts of the role's built-in definition (by the role id as
// given).
Json role_capability_card(std::string_view role_id);
Json build_agent_card(const std::string& member_id, const std::string& display_name, const std::string& role_id,
                      const std::vector<std::string>& capabilities, const std::vector<std::string>& allowed_tools,
                      const Json& card_input, const Json* metadata);
// The card a member's metadata holds, else the one its fields make.
Json member_agent_card(const CollabMemberRecord& member);
Json build_member_task_plan(const std::string& member_id, const std::string& session_id, const Json* existing);

// The member with that id in that session, or null.
CollabMemberRecord* find_session_member(std::vector<CollabMemberRecord>& members, std::string_view session_id,
                                        std::string_view member_id);
// The same through the store's collaboration index.
const CollabMemberRecord* find_session_member(const AppStore& store, std::string_view session_id,
                                              std::string_view member_id);
const CollabMemberRecord* find_session_member(const std::vector<CollabMemberRecord>& members,
                                              std::string_view session_id, std::string_view member_id);

inline constexpr std::string_view kMemberNotInSession = "协作成员不存在或不属于该会话";
inline constexpr std::string_view kSessionMissing = "协作会话不存在";

}  // namespace zarvo
