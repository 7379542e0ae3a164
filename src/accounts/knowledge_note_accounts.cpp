// The note sync. Learning may call the model, so it runs without the
// accounts writer lock; the posts and the catalog are written under it.
#include "accounts/knowledge_note_accounts.h"

#include <filesystem>
#include <vector>

#include "accounts/account_catalog.h"
#include "accounts/account_events.h"
#include "accounts/account_items.h"
#include "accounts/account_learning.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "profile_learning/held_account_files.h"

namespace zarvo {

namespace fs = std::filesystem;

void add_note_match_key(std::set<std::string>& keys, const std::string& text) {
  std::string trimmed = trim_text(text);
  if (trimmed.empty()) return;
  keys.insert(sanitize_file_name(trimmed));
  keys.insert(std::move(trimmed));
}

std::set<std::string> note_match_keys(const std::string& note_id, const Json& note) {
  std::set<std::string> keys;
  add_note_match_key(keys, note_id);
  constexpr std::string_view kPrefix = "knowledge-";
  if (note_id.size() >= 10 && note_id.starts_with(kPrefix)) add_note_match_key(keys, note_id.substr(kPrefix.size()));
  for (std::string_view key : {"externalId", "dedupeKey", "sourceUrl", "sourceLink", "videoUrl"}) {
    const Json* value = find_member(note, key);
    if (value && value->is_string()) add_note_match_key(keys, value->get<std::string>());
  }
  return keys;
}

bool post_matches_note(const Json& post, const std::set<std::string>& keys) {
  if (!post.is_object()) return false;
  std::vector<std::string> values{account_post_id(post)};
  for (std::string_view key : {"knowledgeEntryId", "transcriptionSourceNoteId", "url"})
    values.push_back(json_non_empty_string(post, key).value_or(""));
  for (const std::string& value : values) {
    if (value.empty()) continue;
    if (keys.count(value) || keys.count(sanitize_file_name(value))) return true;
  }
  return false;
}

Result<Json> sync_knowledge_note_to_accounts(AppState& state, const std::string& note_id, const Json& note,
                                             const std::optional<std::string>& transcript,
                                             const std::optional<std::string>& error) {
  const std::set<std::string> keys = note_match_keys(note_id, note);
  // An unreadable catalog is no list to walk, and it is never written here.
  AccountCatalog catalog = read_account_catalog(state).value_or(AccountCatalog{});
  const std::string now = now_millis_text();
  int64_t accounts_updated = 0;
  int64_t posts_updated = 0;
  Json refreshed = Json::array();
  std::vector<AccountLearningOutcome> outcomes;
  for (const AccountSummary& account : catalog.accounts) {
    ZARVO_TRY_ASSIGN(std::optional<HeldFolder> held, held_account_folder(state, account.platform, account.id, false));
    if (!held) continue;
    const HeldFolder& folder = *held;
    int64_t written = 0;
    ZARVO_TRY_STATUS(with_accounts_writer(state, [&]() -> Status {
      if (!folder.entry("posts")) return ok_status();
      // A link in place of the posts folder is refused, never followed.
      ZARVO_TRY_ASSIGN(HeldFolder posts, folder.folder("posts"));
      ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, posts.entries());
      for (const FolderEntry& entry : entries) {
        if (!S_ISREG(entry.info.st_mode) || !has_json_extension(entry.name)) continue;
        const std::string& path = entry.name;
        auto post = read_json_beneath(posts, path);
        if (!post || !post_matches_note(*post, keys)) continue;
        (*post)["requiresTranscript"] = true;
        (*post)["transcriptionSourceNoteId"] = note_id;
        (*post)["transcriptUpdatedAt"] = now;
        if (transcript) {
          (*post)["transcript"] = *transcript;
          (*post)["transcriptionStatus"] = "completed";
          (*post)["transcriptionError"] = nullptr;
        } else {
          (*post)["transcriptionStatus"] = "failed";
          (*post)["transcriptionError"] = error.value_or("");
        }
        ZARVO_TRY_STATUS(write_account_json(posts, path, *post));
        ++written;
      }
      return ok_status();
    }));
    if (written == 0) continue;
    posts_updated += written;
    ++accounts_updated;
    if (transcript) {
      std::vector<AccountSummary> accounts{account};
      ZARVO_TRY_ASSIGN(AccountLearningOutcome outcome,
                       advance_account_learning(folder, state, accounts, account.id, now));
      refreshed.push_back(Json{{"accountId", account.id},
                               {"platform", account.platform},
                               {"learningStatus", outcome.status},
                               {"pendingVideoTranscriptions", outcome.pending_video_transcriptions},
                               {"failedVideoTranscriptions", outcome.failed_video_transcriptions},
                               {"syncedMemoryCount", outcome.synced_memory_count}});
      outcomes.push_back(std::move(outcome));
    } else {
      ZARVO_TRY_STATUS(update_learning_state(folder, "transcription_failed", 0, 1, now));
    }
    announce_account_change(account.id, transcript ? "transcript" : "transcription-failed");
  }
  if (!outcomes.empty())
    ZARVO_TRY_STATUS(change_account_catalog(state, [&](AccountCatalog& current) {
      for (const AccountLearningOutcome& outcome : outcomes) stamp_learned_account(current.accounts, outcome, now);
      return ok_status();
    }));
  return Json{{"success", true},
              {"accountsUpdated", accounts_updated},
              {"postsUpdated", posts_updated},
              {"refreshedAccounts", std::move(refreshed)}};
}

}  // namespace zarvo
