// The three batches. Each holds the accounts writer lock while it writes the
// account's files and the catalog; the posts batch lets it go for the
// learning step (which may call the model) and stamps the catalog after.
#include "accounts/account_batches.h"

#include <functional>
#include <map>
#include <system_error>

#include "accounts/account_catalog.h"
#include "accounts/account_events.h"
#include "accounts/account_items.h"
#include "accounts/account_learning.h"
#include "accounts/account_rules.h"
#include "accounts/batch_preamble.h"
#include "accounts/held_new_files.h"
#include "accounts/import_sessions.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "profile_learning/held_account_files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr BatchKind kPosts{"posts", false};
constexpr BatchKind kMedia{"media", true};
constexpr BatchKind kComments{"comments", true};

// The stamped fields every stored item carries.
void stamp_item(Json& item, const std::string& account_id, const BatchStart& start) {
  item["schemaVersion"] = 1;
  item["accountId"] = account_id;
  item["platform"] = start.account.platform;
}

struct WriteCounts {
  int64_t inserted = 0;
  int64_t updated = 0;
  Json failed = Json::array();
};

// With the writer lock held: the account's count and stamps in the catalog.
Status write_catalog_counts(AppState& state, const std::string& account_id, const std::string& now,
                            const std::function<void(AccountSummary&)>& set) {
  ZARVO_TRY_ASSIGN(AccountCatalog catalog, read_account_catalog(state));
  if (AccountSummary* account = find_account(catalog, account_id)) {
    set(*account);
    account->last_imported_at = now;
    account->updated_at = now;
  }
  return write_account_catalog(state, catalog);
}

// Writes one item file; counts it or records why it was not written.
void write_item(HeldNewFiles& items, const std::string& name, const Json& item, const char* id_key,
                const std::string& id, WriteCounts& counts) {
  Result<bool> existed = items.write(name, json_pretty_text(item));
  if (!existed.ok()) {
    counts.failed.push_back(Json{{"error", existed.error()}, {id_key, id}});
    return;
  }
  (*existed ? counts.updated : counts.inserted) += 1;
}

}  // namespace

std::string default_comment_post_id() { return "unknown"; }

Result<Json> import_posts_batch(AppState& state, const std::string& account_id,
                                const AccountPostBatchRequest& request) {
  ZARVO_TRY_ASSIGN(BatchStart start,
                   start_account_batch(state, account_id, kPosts, request.posts.size(), request.platform));
  WriteCounts counts;
  int64_t post_count = 0;
  PostTranscriptionCounts counted;
  ZARVO_TRY_STATUS(with_accounts_writer(state, [&]() -> Status {
    // The batch's new post files are flushed together once they are all in
    // place, before the counts and the answer (a post file replaced is
    // flushed before its rename as always).
    HeldNewFiles new_posts(start.items);
    for (Json post : request.posts) {
      const std::string id = account_post_id(post);
      if (id.empty()) {
        counts.failed.push_back(Json{{"error", "missing post id"}});
        continue;
      }
      if (post.is_object()) {
        stamp_item(post, account_id, start);
        if (post_is_video(post)) {
          post["requiresTranscript"] = true;
          if (!post_has_transcript(post)) set_default_member(post, "transcriptionStatus", "waiting");
        }
        set_default_member(post, "capturedAt", start.now);
        post["updatedAt"] = start.now;
      }
      write_item(new_posts, "note-" + sanitize_file_name(id, 10) + ".json", post, "postId", id, counts);
    }
    ZARVO_TRY_STATUS(new_posts.sync());
    // The posts and their transcription states in one walk, for the counts
    // and the learning step.
    counted = count_post_transcription_states(start.folder);
    post_count = counted.posts;
    ZARVO_TRY_STATUS(write_catalog_counts(state, account_id, start.now,
                                          [&](AccountSummary& account) { account.post_count = post_count; }));
    return update_import_state(start.folder, request.session_id, post_count, start.now, std::nullopt);
  }));
  announce_account_change(account_id, "posts");
  std::vector<AccountSummary> accounts{start.account};
  ZARVO_TRY_ASSIGN(AccountLearningOutcome outcome,
                   advance_account_learning(start.folder, state, accounts, account_id, start.now, counted));
  // The catalog is written again only when the learning stamped the account:
  // otherwise it would be written back as it stands.
  if (outcome.learned_account_id)
    ZARVO_TRY_STATUS(change_account_catalog(state, [&](AccountCatalog& catalog) {
      stamp_learned_account(catalog.accounts, outcome, start.now);
      return ok_status();
    }));
  if (outcome.status == "completed") announce_account_change(account_id, "learning");
  return Json{{"success", true},
              {"inserted", counts.inserted},
              {"updated", counts.updated},
              {"skipped", 0},
              {"failed", std::move(counts.failed)},
              {"postCount", post_count},
              {"syncedMemoryCount", outcome.synced_memory_count},
              {"learningStatus", outcome.status},
              {"pendingVideoTranscriptions", outcome.pending_video_transcriptions},
              {"failedVideoTranscriptions", outcome.failed_video_transcriptions}};
}

Result<Json> import_media_batch(AppState& state, const std::string& account_id,
                                const AccountMediaBatchRequest& request) {
  ZARVO_TRY_ASSIGN(BatchStart start,
                   start_account_batch(state, account_id, kMedia, request.media.size(), request.platform));
  WriteCounts counts;
  int64_t media_count = 0;
  ZARVO_TRY_STATUS(with_accounts_writer(state, [&]() -> Status {
    HeldNewFiles new_media(start.items, false);
    for (Json item : request.media) {
      const std::string id = account_media_id(item);
      if (id.empty()) {
        counts.failed.push_back(Json{{"error", "missing media id"}});
        continue;
      }
      stamp_item(item, account_id, start);
      set_default_member(item, "capturedAt", start.now);
      item["updatedAt"] = start.now;
      write_item(new_media, "media-" + sanitize_file_name(id, 11) + ".json", item, "mediaId", id, counts);
    }
    media_count = count_account_media(start.folder);
    ZARVO_TRY_STATUS(write_catalog_counts(state, account_id, start.now,
                                          [&](AccountSummary& account) { account.media_count = media_count; }));
    return ok_status();
  }));
  announce_account_change(account_id, "media");
  return Json{{"success", true},
              {"sessionId", request.session_id ? Json(*request.session_id) : Json(nullptr)},
              {"inserted", counts.inserted},
              {"updated", counts.updated},
              {"skipped", 0},
              {"failed", std::move(counts.failed)},
              {"mediaCount", media_count}};
}

Result<Json> import_comments_batch(AppState& state, const std::string& account_id,
                                   const AccountCommentBatchRequest& request) {
  ZARVO_TRY_ASSIGN(BatchStart start,
                   start_account_batch(state, account_id, kComments, request.comments.size(), request.platform));
  const std::string default_post = trim_to_option(request.post_id).value_or(default_comment_post_id());
  std::map<std::string, std::vector<Json>> groups;
  for (const Json& comment : request.comments) {
    std::string post_id;
    for (std::string_view key : {"postId", "platformPostId", "noteId"})
      if (auto text = json_non_empty_string(comment, key)) {
        post_id = *text;
        break;
      }
    groups[post_id.empty() ? default_post : post_id].push_back(comment);
  }
  int64_t inserted = 0;
  int64_t updated = 0;
  Json failed = Json::array();
  int64_t comment_count = 0;
  ZARVO_TRY_STATUS(with_accounts_writer(state, [&]() -> Status {
    for (auto& [post_id, comments] : groups) {
      const std::string name = "note-" + sanitize_file_name(post_id, 19) + ".comments.json";
      const fs::path path = start.items.shown(name);
      std::optional<Json> read = read_json_beneath(start.items, name);
      // A comments file that is there but does not read is kept aside, not
      // written over.
      if (!read && account_entry_exists(start.items, name))
        ZARVO_TRY_STATUS(move_account_file_aside(start.items, name));
      Json document =
          read ? std::move(*read)
               : Json{{"schemaVersion", 1},    {"accountId", account_id},   {"platform", start.account.platform},
                      {"postId", post_id},     {"comments", Json::array()}, {"createdAt", start.now},
                      {"updatedAt", start.now}};
      if (!document.is_object() || !document.contains("comments") || !document["comments"].is_array())
        return Error{"comments 文件结构无效: " + path.string()};
      Json& stored = document["comments"];
      for (Json comment : comments) {
        const std::string id = account_comment_id(comment);
        if (comment.is_object()) {
          comment["schemaVersion"] = 1;
          comment["accountId"] = account_id;
          comment["platform"] = start.account.platform;
          comment["postId"] = post_id;
          set_default_member(comment, "capturedAt", start.now);
          comment["updatedAt"] = start.now;
        }
        bool replaced = false;
        if (!id.empty())
          for (Json& earlier : stored)
            if (account_comment_id(earlier) == id) {
              earlier = comment;
              replaced = true;
              break;
            }
        if (replaced) {
          ++updated;
        } else {
          stored.push_back(std::move(comment));
          ++inserted;
        }
      }
      document["schemaVersion"] = 1;
      document["accountId"] = account_id;
      document["platform"] = start.account.platform;
      document["postId"] = post_id;
      document["updatedAt"] = start.now;
      if (Status written = write_account_json(start.items, name, document); !written.ok())
        failed.push_back(Json{{"error", written.error()}, {"postId", post_id}});
    }
    comment_count = count_account_comments(start.folder);
    ZARVO_TRY_STATUS(write_catalog_counts(state, account_id, start.now,
                                          [&](AccountSummary& account) { account.comment_count = comment_count; }));
    return ok_status();
  }));
  announce_account_change(account_id, "comments");
  return Json{{"success", true},
              {"sessionId", request.session_id ? Json(*request.session_id) : Json(nullptr)},
              {"inserted", inserted},
              {"updated", updated},
              {"skipped", 0},
              {"failed", std::move(failed)},
              {"commentCount", comment_count}};
}

}  // namespace zarvo
