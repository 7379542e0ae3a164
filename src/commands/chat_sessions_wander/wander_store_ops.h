// The store side of the wander channels: the history listing and deletion,
// the inputs of a random pick, the wander session, and recording a run or
// its failed check.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Newest first; an empty history is rebuilt once from older wander sessions and kept.
Result<Json> store_list_wander_history(AppState& state);
Result<Json> store_delete_wander_history(AppState& state, const std::string& id);

struct WanderRandomInputs {
  std::set<std::string> recent;
  std::vector<Json> candidates;
};
Result<WanderRandomInputs> store_wander_random_inputs(const AppState& state);
// The random pick under one hold of the store lock: it reads only ids, so
// only the cards drawn are built. `candidates` in the answer holds those.
Result<WanderRandomInputs> store_wander_random_pick(const AppState& state, size_t& candidate_count);

Status prepare_wander_session(AppState& state, const std::string& session_id, const std::string& request_id,
                              const std::string& material_text, const std::string& bundle_text);
// A run whose reply did not pass the checks: its session keeps the request
// (shown as `user_display`) and an answer saying why nothing was kept
// (kWanderKeptNothingLead and the issues' reasons, one sentence each, or the
// feedback when none has one), beside the failure's record.
inline constexpr const char* kWanderKeptNothingLead = "这次漫步没有保存结果：";
Status record_wander_validation_failure(AppState& state, const std::string& session_id, const std::string& feedback,
                                        const Json& issues, const Json& reply, const std::string& reply_text,
                                        const std::string& user_message, const std::string& user_display);

struct WanderBrainstormRecord {
  std::string session_id;
  std::string user_message;
  // What the session shows for the run's prompt: the brainstorm it asked for.
  std::string user_display;
  std::string assistant_message;
  std::string result_text;
  std::string history_id;
  Json items;
};
Status record_wander_brainstorm(AppState& state, const WanderBrainstormRecord& record);

// "wander-<ms>", the next millisecond free of every history id.
Result<std::string> next_wander_history_id(const AppState& state);

}  // namespace zarvo
