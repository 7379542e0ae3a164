// The account detail.
#include "accounts/account_detail.h"

#include <algorithm>
#include <filesystem>

#include "accounts/account_catalog.h"
#include "accounts/account_file_reads.h"
#include "accounts/account_items.h"
#include "accounts/account_rules.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::string text_or(const Json& item, std::string_view key, std::string fallback = "") {
  return json_non_empty_string(item, key).value_or(std::move(fallback));
}

Json stored_or(const Json& item, std::string_view key, Json fallback) {
  if (const Json* value = find_member(item, key)) return *value;
  return fallback;
}

Json read_or(AccountFileReads& reads, const fs::path& inner, Json fallback) {
  return account_json(reads, inner).value_or(std::move(fallback));
}

// Each item file's summary, in listing order.
template <class Build>
std::vector<Json> summaries_of(AccountFileReads& reads, const fs::path& inner, Build build) {
  std::vector<Json> out;
  for (const AccountJsonItem& item : account_json_items(reads, inner)) build(item.value, item.stem, out);
  return out;
}

// Sorted newest first with a stable sort on keys taken once per item: the
// date key alone, or the date key and then the trimmed id.
void newest_first(std::vector<Json>& list, bool then_by_id) {
  struct Keyed {
    std::string date;
    std::string id;
    size_t index;
  };
  std::vector<Keyed> keys;
  keys.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& item = list[i];
    keys.push_back({record_date_key(item), then_by_id ? json_non_empty_string(item, "id").value_or("") : "", i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.id > b.id;
  });
  std::vector<Json> sorted;
  sorted.reserve(list.size());
  for (const Keyed& key : keys) sorted.push_back(std::move(list[key.index]));
  list = std::move(sorted);
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.string()); }

}  // namespace

Json account_post_summary(const Json& post, const std::string& file_stem) {
  std::string id = account_post_id(post);
  std::optional<std::string> transcription = post_transcription_state(post);
  Json media = Json::array();
  if (const Json* given = find_member(post, "media"); given && given->is_array()) media = *given;
  return Json{{"id", id.empty() ? file_stem : id},
              {"title", text_or(post, "title", "未命名内容")},
              {"content", text_or(post, "content")},
              {"url", text_or(post, "url")},
              {"publishedAt", text_or(post, "publishedAt")},
              {"capturedAt", text_or(post, "capturedAt")},
              {"updatedAt", text_or(post, "updatedAt")},
              {"platform", text_or(post, "platform")},
              {"kind", text_or(post, "kind")},
              {"stats", stored_or(post, "stats", Json::object())},
              {"tags", stored_or(post, "tags", Json::array())},
              {"media", std::move(media)},
              // Where the post's transcript stands, so the window can say so:
              // "pending", "failed", "ready", or null for a post that is no video.
              {"transcriptionState", transcription ? Json(*transcription) : Json()}};
}

Json account_media_summary(const Json& media, const std::string& file_stem) {
  std::string id = account_media_id(media);
  std::string url = text_or(media, "url");
  if (url.empty()) url = text_or(media, "src");
  return Json{{"id", id.empty() ? file_stem : id},
              {"postId", text_or(media, "postId")},
              {"platform", text_or(media, "platform")},
              {"kind", text_or(media, "kind", "media")},
              {"url", url},
              {"localPath", text_or(media, "localPath")},
              {"index", stored_or(media, "index", 0)},
              {"capturedAt", text_or(media, "capturedAt")},
              {"updatedAt", text_or(media, "updatedAt")}};
}

Json account_comment_summary(const Json& comment, const std::string& file_post_id, const std::string& file_platform) {
  std::string id = account_comment_id(comment);
  if (id.empty()) id = text_hash_hex(json_compact_text(comment));
  return Json{{"id", id},
              {"postId", text_or(comment, "postId", file_post_id)},
              {"platform", text_or(comment, "platform", file_platform)},
              {"author", text_or(comment, "author")},
              {"text", text_or(comment, "text")},
              {"likes", stored_or(comment, "likes", 0)},
              {"replies", stored_or(comment, "replies", 0)},
              {"createdAt", text_or(comment, "createdAt")},
              {"capturedAt", text_or(comment, "capturedAt")},
              {"updatedAt", text_or(comment, "updatedAt")}};
}

Result<Json> get_account_detail(AppState& state, const Json& payload) {
  const Json* given = find_member(payload, "accountId");
  if (!given) given = find_member(payload, "id");
  std::optional<std::string> wanted = given ? json_self_text(*given) : std::nullopt;
  if (!wanted) return Error{"accountId 不能为空"};
  AccountCatalog catalog = read_account_catalog(state).value_or(AccountCatalog{});
  const AccountSummary* account = find_account(catalog, *wanted);
  if (!account) return Error{kAccountMissing};
  ZARVO_TRY_ASSIGN(fs::path folder, account_folder(state, account->platform, account->id));
  // Every file is read beneath the account folder held open: a link the
  // agent's commands left there is left out with its reason, never followed.
  Result<std::optional<HeldFolder>> held = held_account_folder(state, account->platform, account->id, false);
  AccountFileReads reads;
  if (held && *held) reads.folder = std::move(**held);
  // A link in place of the folder leaves all of it out; the entry is still shown.
  if (!held) reads.left_out.push_back({".", held.error()});
  const bool present = reads.folder.held();

  Json candidates = Json{{"candidates", Json::array()}};
  std::vector<Json> posts, media, comments;
  Json profile = Json::object(), learning_state = Json::object();
  std::string creator_profile, writing_style_skill, learning_summary;
  if (present) {
    candidates = read_or(reads, "memory-candidates.json", std::move(candidates));
    posts = summaries_of(reads, "posts", [](const Json& item, const std::string& stem, auto& out) {
      out.push_back(account_post_summary(item, stem));
    });
    // The order of newer_record_first.
    newest_first(posts, true);
    media = summaries_of(reads, "media", [](const Json& item, const std::string& stem, auto& out) {
      out.push_back(account_media_summary(item, stem));
    });
    newest_first(media, false);
    comments = summaries_of(reads, "comments", [](const Json& file, const std::string&, auto& out) {
      const Json* list = find_member(file, "comments");
      if (!list || !list->is_array()) return;
      const std::string post_id = text_or(file, "postId");
      const std::string platform = text_or(file, "platform");
      for (const Json& comment : *list) out.push_back(account_comment_summary(comment, post_id, platform));
    });
    newest_first(comments, false);
    profile = read_or(reads, "profile.json", Json::object());
    learning_state = read_or(reads, "learning-state.json", Json::object());
    creator_profile = account_text(reads, "CreatorProfile.md");
    writing_style_skill = account_text(reads, "writing-style-skill/SKILL.md");
    learning_summary = account_text(reads, "learning-summary.md");
  }

  const fs::path skill = folder / "writing-style-skill" / "SKILL.md";
  return Json{{"success", true},
              {"account", record_to_value(*account)},
              {"profile", std::move(profile)},
              {"posts", std::move(posts)},
              {"media", std::move(media)},
              {"comments", std::move(comments)},
              {"learningState", std::move(learning_state)},
              {"creatorProfile", std::move(creator_profile)},
              {"writingStyleSkill", std::move(writing_style_skill)},
              {"learningSummary", std::move(learning_summary)},
              {"memoryCandidates", std::move(candidates)},
              {"leftOut", left_out_json(reads.left_out)},
              {"artifactPaths", Json{{"root", path_text(folder)},
                                     {"profile", path_text(folder / "profile.json")},
                                     {"creatorProfile", path_text(folder / "CreatorProfile.md")},
                                     {"writingStyleSkill", path_text(skill)},
                                     {"learningSummary", path_text(folder / "learning-summary.md")},
                                     {"memoryCandidates", path_text(folder / "memory-candidates.json")}}}};
}

}  // namespace zarvo
