// The imported item rules.
#include "accounts/account_items.h"

#include <initializer_list>
#include <string_view>
#include <system_error>

#include "accounts/account_file_reads.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::string first_text(const Json& item, std::initializer_list<std::string_view> keys) {
  if (!item.is_object()) return {};
  for (std::string_view key : keys)
    if (auto text = json_non_empty_string(item, key)) return *text;
  return {};
}

}  // namespace

bool has_json_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return std::string_view(name).substr(dot + 1) == "json";
}

std::string account_post_id(const Json& post) { return first_text(post, {"platformPostId", "noteId", "id", "url"}); }

std::string account_media_id(const Json& media) {
  return first_text(media, {"mediaId", "id", "url", "src", "localPath"});
}

std::string account_comment_id(const Json& comment) {
  return first_text(comment, {"commentId", "platformCommentId", "id", "url"});
}

bool post_has_transcript(const Json& post) {
  return !first_text(post, {"transcript", "transcriptText", "subtitle"}).empty();
}

bool post_is_video(const Json& post) {
  if (!post.is_object()) return false;
  if (json_non_empty_string(post, "videoUrl")) return true;
  auto media = post.find("media");
  if (media == post.end() || !media->is_array()) return false;
  for (const Json& item : *media) {
    std::string kind = text_ascii_lower(first_text(item, {"kind"}));
    std::string link = text_ascii_lower(first_text(item, {"url"}));
    if (link.empty()) link = text_ascii_lower(first_text(item, {"src"}));
    if (kind.find("video") != std::string::npos) return true;
    for (std::string_view mark : {".mp4", ".m3u8", "video"})
      if (link.find(mark) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> post_transcription_state(const Json& post) {
  if (!post_is_video(post)) return std::nullopt;
  if (post_has_transcript(post)) return "ready";
  if (text_ascii_lower(first_text(post, {"transcriptionStatus"})) == "failed") return "failed";
  return "pending";
}

std::vector<std::string> list_json_files(const HeldFolder& account_folder, const fs::path& inner) {
  std::vector<std::string> out;
  Result<std::vector<FolderEntry>> entries = account_folder.entries(inner);
  if (!entries.ok()) return out;
  for (FolderEntry& entry : *entries) {
    if (has_json_extension(entry.name)) out.push_back(std::move(entry.name));
  }
  return out;
}

int64_t count_account_posts(const HeldFolder& account_folder) {
  return static_cast<int64_t>(list_json_files(account_folder, "posts").size());
}

int64_t count_account_media(const HeldFolder& account_folder) {
  return static_cast<int64_t>(list_json_files(account_folder, "media").size());
}

int64_t count_account_comments(const HeldFolder& account_folder) {
  int64_t total = 0;
  for (const std::string& name : list_json_files(account_folder, "comments")) {
    auto document = read_json_beneath(account_folder, fs::path("comments") / name, kAccountJsonBytesAtMost);
    if (!document || !document->is_object()) continue;
    auto comments = document->find("comments");
    if (comments != document->end() && comments->is_array()) total += static_cast<int64_t>(comments->size());
  }
  return total;
}

}  // namespace zarvo
