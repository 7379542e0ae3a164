// The learning step of one account and its memory sync.
#include "accounts/account_learning.h"

#include <system_error>

#include "accounts/account_items.h"
#include "accounts/account_rules.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "memory/memory_change_operations.h"
#include "profile_learning/held_account_files.h"
#include "profile_learning/learn_account_profile.h"
#include "records/memory_records.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr double kDefaultConfidence = 0.7;

void mark_synced(Json& candidate, const std::string& memory_id, const std::string& synced_at, const std::string& hash) {
  if (!candidate.is_object()) return;
  candidate["status"] = "synced";
  candidate["memoryId"] = memory_id;
  candidate["syncedAt"] = synced_at;
  candidate["candidateHash"] = hash;
}

}  // namespace

Status update_learning_state(const HeldFolder& account_folder, const std::string& status, int64_t pending,
                             int64_t failed, const std::string& now) {
  Json state{{"failedVideoTranscriptions", failed},
             {"pendingVideoTranscriptions", pending},
             {"schemaVersion", 1},
             {"status", status},
             {"updatedAt", now}};
  return write_account_json(account_folder, "learning-state.json", state);
}

void stamp_learned_account(std::vector<AccountSummary>& accounts, const AccountLearningOutcome& outcome,
                           const std::string& now) {
  if (!outcome.learned_account_id) return;
  for (AccountSummary& account : accounts)
    if (account.id == *outcome.learned_account_id) {
      account.last_learned_at = now;
      account.updated_at = now;
      return;
    }
}

Result<AccountLearningOutcome> advance_account_learning(const HeldFolder& account_folder, AppState& state,
                                                        std::vector<AccountSummary>& accounts,
                                                        const std::string& account_id_hint, const std::string& now,
                                                        const std::optional<PostTranscriptionCounts>& counted) {
  std::string account_id = account_id_hint;
  if (trim_text(account_id_hint).empty()) {
    Json profile = read_json_beneath(account_folder, "profile.json").value_or(Json::object());
    account_id = json_non_empty_string(profile, "id").value_or("");
  }
  const PostTranscriptionCounts counts = counted ? *counted : count_post_transcription_states(account_folder);
  const int64_t pending = counts.pending;
  const int64_t failed = counts.failed;
  AccountLearningOutcome outcome;
  if (pending > 0 || failed > 0) {
    outcome.status = pending > 0 ? "waiting_transcription" : "transcription_failed";
    outcome.pending_video_transcriptions = pending;
    outcome.failed_video_transcriptions = failed;
    ZARVO_TRY_STATUS(update_learning_state(account_folder, outcome.status, pending, failed, now));
    return outcome;
  }
  ZARVO_TRY_STATUS(run_account_profile_learning(account_folder, state));
  ZARVO_TRY_ASSIGN(outcome.synced_memory_count, sync_memory_candidates(state, account_folder));
  outcome.status = "completed";
  if (!account_id.empty()) outcome.learned_account_id = account_id;
  stamp_learned_account(accounts, outcome, now);
  ZARVO_TRY_STATUS(update_learning_state(account_folder, "completed", 0, 0, now));
  return outcome;
}

Status run_account_profile_learning(const HeldFolder& account_folder, AppState& state) {
  auto learned = learn_account_profile(account_folder, 1, state);
  if (!learned.ok()) return Error{learned.error()};
  return ok_status();
}

std::string memory_candidate_hash(const std::string& account_id, const std::string& kind, const std::string& text) {
  return text_hash_hex(account_id + ":" + kind + ":" + text);
}

Json memory_candidate_payload(const std::string& account_id, const std::string& platform, const std::string& username,
                              const std::string& kind, const std::string& text, const Json& candidate,
                              const std::string& hash) {
  double confidence = kDefaultConfidence;
  if (const Json* given = find_member(candidate, "confidence"); given && given->is_number())
    confidence = given->get<double>();
  const Json* evidence = find_member(candidate, "evidencePostIds");
  Json source{{"kind", "account_profile_import"},
              {"accountId", account_id},
              {"platform", platform},
              {"username", username},
              {"candidateKind", kind},
              {"candidateHash", hash},
              {"evidencePostIds", evidence ? *evidence : Json::array()}};
  return Json{{"content", "账号 @" + username + "（" + platform + "）的长期偏好：" + text},
              {"type", "account_profile"},
              {"tags", Json::array({"account-profile", platform, kind})},
              {"entities", Json::array({username, account_id})},
              {"scope", "space"},
              {"confidence", confidence},
              {"source", std::move(source)}};
}

Result<std::optional<std::string>> find_memory_by_candidate_hash(AppState& state, const std::string& hash) {
  return with_store(state, [&](const AppStore& store) -> std::optional<std::string> {
    for (const UserMemoryRecord& memory : store_list<UserMemoryRecord>(store)) {
      if (memory.status && *memory.status != "active") continue;
      if (!memory.source || !memory.source->is_object()) continue;
      auto found = memory.source->find("candidateHash");
      if (found != memory.source->end() && found->is_string() && found->get_ref<const std::string&>() == hash)
        return memory.id;
    }
    return std::nullopt;
  });
}

Result<uint64_t> sync_memory_candidates(AppState& state, const HeldFolder& account_folder) {
  Json profile = read_json_beneath(account_folder, "profile.json").value_or(Json::object());
  const std::string account_id = json_non_empty_string(profile, "id").value_or("");
  if (account_id.empty()) return uint64_t{0};
  const std::string platform = json_non_empty_string(profile, "platform").value_or("");
  const std::string username = json_non_empty_string(profile, "username").value_or("未命名账号");

  const fs::path path = "memory-candidates.json";
  std::optional<Json> read = read_json_beneath(account_folder, path);
  // A file that is there but does not read (a link there among them) is
  // kept as it is.
  if (!read && account_entry_exists(account_folder, path)) return uint64_t{0};
  Json document = read ? std::move(*read) : Json{{"candidates", Json::array()}};

  const std::string synced_at = now_millis_text();
  uint64_t added = 0;
  if (Json* candidates = document.is_object() && document.contains("candidates") ? &document["candidates"] : nullptr;
      candidates && candidates->is_array()) {
    for (Json& candidate : *candidates) {
      auto text = json_non_empty_string(candidate, "text");
      if (!text) continue;
      const std::string kind = json_non_empty_string(candidate, "kind").value_or("account_profile");
      const std::string hash = memory_candidate_hash(account_id, kind, *text);
      ZARVO_TRY_ASSIGN(std::optional<std::string> found, find_memory_by_candidate_hash(state, hash));
      if (found) {
        mark_synced(candidate, *found, synced_at, hash);
        continue;
      }
      ZARVO_TRY_ASSIGN(Json reply, memory_add(state, memory_candidate_payload(account_id, platform, username, kind,
                                                                              *text, candidate, hash)));
      auto memory_id = json_non_empty_string(reply, "id");
      if (!memory_id) continue;
      ++added;
      mark_synced(candidate, *memory_id, synced_at, hash);
    }
  }
  ZARVO_TRY_STATUS(write_account_json(account_folder, path, document));
  return added;
}

}  // namespace zarvo
