// The projection of an account's posts into the knowledge base.
#include "profile_learning/knowledge_projection.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct PlatformRow {
  std::array<std::string_view, 3> names;
  std::string_view kind;
  std::string_view domain;
};

constexpr std::array<PlatformRow, 7> kPlatforms{{
    {{"red", "小红书", "xiaohongshu"}, "xhs-note", "xiaohongshu.com"},
    {{"b站", "bilibili", {}}, "bilibili-video", "bilibili.com"},
    {{"weibo", "微博", {}}, "x-post", "weibo.com"},
    {{"zhihu", "知乎", {}}, "article", "zhihu.com"},
    {{"douyin", "tiktok", "抖音"}, "douyin-video", "douyin.com"},
    {{"kuaishou", "快手", {}}, "kuaishou-video", "kuaishou.com"},
    {{"wechat", "微信", {}}, "wechat-article", "mp.weixin.qq.com"},
}};

// The ids already projected: the file's list when it is an array of texts.
std::vector<std::string> projected_post_ids(const fs::path& path) {
  std::vector<std::string> ids;
  std::optional<Json> file = read_json_file(path);
  const Json* list = file ? find_member(*file, "projectedPostIds") : nullptr;
  if (!list || !list->is_array()) return ids;
  for (const Json& id : *list) {
    if (!id.is_string()) return {};
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

}  // namespace

PlatformEntryKind platform_entry_kind(const std::string& platform) {
  std::string lowered = unicode_lower(platform);
  for (const PlatformRow& row : kPlatforms) {
    // Rows with fewer than three names pad with empty ones, which never match.
    if (!lowered.empty() && std::find(row.names.begin(), row.names.end(), lowered) != row.names.end())
      return {std::string(row.kind), std::string(row.domain)};
  }
  return {"text-note", lowered + ".com"};
}

KnowledgeEntryIngestRequest post_ingest_request(const AccountPostSample& sample, const std::string& platform,
                                                const PlatformEntryKind& entry) {
  KnowledgeEntryIngestRequest request;
  request.kind = entry.kind;
  request.content.title = sample.title;
  if (!sample.content.empty()) request.content.text = sample.content;
  request.content.tags = sample.tags;
  request.content.stats = KnowledgeEntryStatsInput{sample.stats.likes, sample.stats.collects};
  request.source.external_id = sample.id;
  request.source.source_domain = entry.source_domain;
  if (!sample.url.empty()) {
    request.source.source_link = sample.url;
    request.source.source_url = sample.url;
  }
  request.options.dedupe_key = "platform:" + platform + ":" + sample.id;
  request.options.allow_update = true;
  request.options.summarize = false;
  request.options.transcribe = false;
  return request;
}

void project_posts_to_knowledge(AppState& state, const fs::path& account_folder, const Json& profile,
                                const std::vector<AccountPostSample>& samples, const KnowledgeEntryIngest& ingest) {
  fs::path path = account_folder / "distillation" / "knowledge-projection.json";
  std::vector<std::string> ids = projected_post_ids(path);
  size_t known = ids.size();
  std::string platform;
  if (const Json* value = find_member(profile, "platform"); value && value->is_string())
    platform = trim_text(value->get_ref<const std::string&>());
  PlatformEntryKind entry = platform_entry_kind(platform);
  std::unordered_set<std::string> seen(ids.begin(), ids.end());
  for (const AccountPostSample& sample : samples) {
    if (sample.id.empty() || seen.count(sample.id)) continue;
    // A post whose ingest fails stays unrecorded and is tried by the next run.
    if (!ingest || !ingest(state, post_ingest_request(sample, platform, entry)).ok()) continue;
    ids.push_back(sample.id);
    seen.insert(sample.id);
  }
  if (ids.size() == known) return;
  Json list = Json::array();
  for (const std::string& id : ids) list.push_back(id);
  // A lost write only means these posts are ingested again, as updates.
  (void)save_json_file(path, Json{{"projectedPostIds", std::move(list)}});
}

}  // namespace zarvo
