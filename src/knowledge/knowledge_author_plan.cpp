// The author id, platform and folder files of a note import's author.
#include "knowledge/knowledge_author_plan.h"

#include <array>
#include <vector>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/siphash13.h"
#include "json/json_optional.h"

namespace zarvo {
namespace {

constexpr size_t kAuthorKeyChars = 48;

// Known platforms by their public web domains, first match wins.
struct PlatformDomains {
  std::string_view platform;
  std::array<std::string_view, 2> domains;
};
constexpr std::array<PlatformDomains, 11> kPlatformDomains{{
    {"xiaohongshu", {"xiaohongshu.com", {}}},
    {"douyin", {"douyin.com", {}}},
    {"bilibili", {"bilibili.com", {}}},
    {"kuaishou", {"kuaishou.com", "kwaixiaodian.com"}},
    {"tiktok", {"tiktok.com", {}}},
    {"reddit", {"reddit.com", {}}},
    {"x", {"x.com", "twitter.com"}},
    {"instagram", {"instagram.com", {}}},
    {"youtube", {"youtube.com", "youtu.be"}},
    {"wechat", {"mp.weixin.qq.com", {}}},
    {"zhihu", {"zhihu.com", {}}},
}};

template <class... Texts>
std::optional<std::string> first_trimmed(const Texts&... texts) {
  std::optional<std::string> found;
  ((found = found ? found : trimmed_non_blank(texts)), ...);
  return found;
}


// The old file's member when it is a text, unchanged.
std::optional<std::string> old_text(const Json& old_meta, std::string_view key) {
  const Json* value = find_member(old_meta, key);
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

// The note ids already linked: the text elements of "linkedNoteIds" (or of
// "linked_note_ids" when that key is absent), in order.
std::vector<std::string> old_linked_note_ids(const Json& old_meta) {
  const Json* list = find_member(old_meta, "linkedNoteIds");
  if (!list) list = find_member(old_meta, "linked_note_ids");
  std::vector<std::string> ids;
  if (!list || !list->is_array()) return ids;
  for (const auto& element : *list)
    if (element.is_string()) ids.push_back(element.get<std::string>());
  return ids;
}

}  // namespace

bool names_knowledge_author(std::string_view author_name) {
  std::string_view name = trim_view(author_name);
  return !name.empty() && name != "未知" && name != "原文链接" && name != "手动导入" && name != "文本摘录";
}

std::string knowledge_author_id_from_key(std::string_view identity_key) {
  SipHash13 hash;
  hash.write(identity_key);
  hash.write(std::string_view("\xFF", 1));
  std::string safe_key = sanitize_file_name(identity_key);
  return "author-" + std::string(text_char_prefix(safe_key, kAuthorKeyChars)) + "-" + hash.finish_hex();
}

std::string knowledge_author_platform(std::string_view source_domain, std::string_view profile_url) {
  std::string haystack = text_ascii_lower(source_domain) + " " + text_ascii_lower(profile_url);
  for (const auto& row : kPlatformDomains)
    for (std::string_view domain : row.domains)
      if (!domain.empty() && haystack.find(domain) != std::string::npos) return std::string(row.platform);
  return "web";
}

std::optional<KnowledgeAuthorFacts> resolve_knowledge_author(const KnowledgeEntryIngestRequest& request,
                                                             std::string_view kind, std::string_view author_name,
                                                             const std::optional<std::string>& source_domain) {
  if (!names_knowledge_author(author_name)) return std::nullopt;
  const auto& content = request.content;
  KnowledgeAuthorFacts facts;
  facts.profile_url = first_trimmed(content.author_url, content.author_profile_url);
  if (!facts.profile_url && kind == "xhs-blogger")
    facts.profile_url = first_trimmed(request.source.source_link, request.source.source_url);
  facts.platform_user_id = trimmed_non_blank(content.author_platform_user_id);

  if (auto explicit_id = trimmed_non_blank(content.author_id)) {
    facts.id = sanitize_file_name(*explicit_id);
  } else {
    std::string domain = source_domain && !source_domain->empty() ? *source_domain : "web";
    std::string key = facts.platform_user_id ? domain + ":" + *facts.platform_user_id
                      : facts.profile_url    ? *facts.profile_url
                                             : domain + ":" + std::string(author_name);
    facts.id = knowledge_author_id_from_key(key);
  }
  facts.platform = knowledge_author_platform(source_domain.value_or(""), facts.profile_url.value_or(""));
  return facts;
}

KnowledgeAuthorFiles build_knowledge_author_files(const KnowledgeAuthorFacts& facts,
                                                  const KnowledgeEntryIngestRequest& request, std::string_view kind,
                                                  std::string_view note_id, std::string_view author_name,
                                                  const std::optional<std::string>& source_domain,
                                                  std::string_view note_time, const Json& old_meta,
                                                  std::string_view now) {
  const auto& content = request.content;
  std::vector<std::string> linked = old_linked_note_ids(old_meta);
  bool already_linked = false;
  for (const auto& id : linked) already_linked = already_linked || id == note_id;
  if (!already_linked) linked.emplace_back(note_id);

  auto avatar_url = trimmed_non_blank(content.author_avatar_url);
  if (!avatar_url) avatar_url = old_text(old_meta, "avatarUrl");
  auto description = trimmed_non_blank(content.author_description);
  if (!description && kind == "xhs-blogger") description = trimmed_non_blank(content.description);
  if (!description) description = old_text(old_meta, "description");
  auto first_seen = old_text(old_meta, "firstSeenAt");
  if (!first_seen) first_seen = old_text(old_meta, "createdAt");
  std::string first_seen_at = first_seen ? *first_seen : std::string(note_time);

  KnowledgeAuthorFiles files;
  Json& meta = files.meta;
  meta = Json::object();
  meta["id"] = facts.id;
  meta["type"] = "knowledge-author";
  meta["name"] = std::string(author_name);
  meta["handle"] = std::string(author_name);
  meta["platform"] = facts.platform;
  meta["platformUserId"] = text_or_null(facts.platform_user_id);
  meta["profileUrl"] = text_or_null(facts.profile_url);
  meta["avatarUrl"] = text_or_null(avatar_url);
  meta["description"] = text_or_null(description);
  meta["sourceDomain"] = source_domain && !source_domain->empty() ? Json(*source_domain) : Json(nullptr);
  meta["linkedNoteIds"] = linked;
  meta["noteCount"] = static_cast<int64_t>(linked.size());
  meta["firstSeenAt"] = first_seen_at;
  meta["latestNoteAt"] = std::string(note_time);
  meta["createdAt"] = first_seen_at;
  meta["updatedAt"] = std::string(now);

  std::vector<std::string> lines{"# " + std::string(author_name), "平台: " + facts.platform};
  if (facts.profile_url) lines.push_back("主页: " + *facts.profile_url);
  if (facts.platform_user_id) lines.push_back("平台用户ID: " + *facts.platform_user_id);
  if (description) lines.push_back("简介: " + *description);
  lines.push_back("已关联笔记: " + std::to_string(linked.size()));
  files.profile = join_texts(lines, "\n");

  files.link = KnowledgeAuthorLink{facts.id, facts.profile_url, avatar_url, description};
  return files;
}

}  // namespace zarvo
