// Where an account's learning stands ("learning-state.json"): it waits while
// a video post lacks its transcript, stops at a failed transcription, and
// otherwise learns the creator profile and copies the memory candidates of
// "memory-candidates.json" into the long-term memories ("memory:add"),
// marking each candidate with the memory that holds it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account_records.h"
#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

struct AccountLearningOutcome {
  std::string status;
  uint64_t synced_memory_count = 0;
  int64_t pending_video_transcriptions = 0;
  int64_t failed_video_transcriptions = 0;
  // The account whose catalog entry the learning stamped (lastLearnedAt,
  // updatedAt): a writer that reads the catalog again stamps it there too.
  std::optional<std::string> learned_account_id;
};

// Writes "learning-state.json" whole: the status, both counts, version 1 and
// the time stamp.
Status update_learning_state(const HeldFolder& account_folder, const std::string& status, int64_t pending,
                             int64_t failed, const std::string& now);

// The stored posts (their files, as `count_account_posts` counts them), those
// waiting for their transcript and those whose transcription failed, in one
// walk. A post read before is read again only once its file changed (another
// inode, size or modification time); the states are kept per folder for the
// files it holds now.
struct PostTranscriptionCounts {
  int64_t posts = 0;
  int64_t pending = 0;
  int64_t failed = 0;
};
// The posts folder is opened beneath the account folder held and each post
// read beneath it, no link followed: a link at a post's name is counted,
// never read.
PostTranscriptionCounts count_post_transcription_states(const HeldFolder& account_folder);

// Counts first; waits ("waiting_transcription"), stops ("transcription_failed")
// or learns, syncs the candidates, stamps the first entry of `accounts` with
// the account's id and records "completed". The id is the hint when it is not
// blank, else the "id" of "profile.json". `counted`: the posts' states as the
// caller has just counted them (counted here when none).
Result<AccountLearningOutcome> advance_account_learning(const HeldFolder& account_folder, AppState& state,
                                                        std::vector<AccountSummary>& accounts,
                                                        const std::string& account_id_hint, const std::string& now,
                                                        const std::optional<PostTranscriptionCounts>& counted = {});

// Stamps the first entry with the outcome's learned account, if any.
void stamp_learned_account(std::vector<AccountSummary>& accounts, const AccountLearningOutcome& outcome,
                           const std::string& now);

// Profile learning of the folder (schema version 1); its text is dropped.
Status run_account_profile_learning(const HeldFolder& account_folder, AppState& state);

// The memories newly added for the folder's candidates. A candidates file
// that exists but does not read is left as it is (nothing synced).
Result<uint64_t> sync_memory_candidates(AppState& state, const HeldFolder& account_folder);

// The first active memory whose source carries this candidate hash.
Result<std::optional<std::string>> find_memory_by_candidate_hash(AppState& state, const std::string& hash);

// text_hash_hex of "<account id>:<kind>:<text>".
std::string memory_candidate_hash(const std::string& account_id, const std::string& kind, const std::string& text);

// The "memory:add" payload of one candidate.
Json memory_candidate_payload(const std::string& account_id, const std::string& platform, const std::string& username,
                              const std::string& kind, const std::string& text, const Json& candidate,
                              const std::string& hash);

}  // namespace zarvo
