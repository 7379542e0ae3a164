// The projection of an account's posts into the knowledge base.
#include "profile_learning/knowledge_projection.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "helpers/file_utils.h"
#include "profile_learning/held_account_files.h"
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
std::vector<std::string> projected_post_ids(const HeldFolder& account_folder, const fs::path& path) {
  std::vector<std::string> ids;
  std::optional<Json> file = read_json_beneath(account_folder, path);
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

KnowledgeEntriesIngest ingest_one_by_one(KnowledgeEntryIngest ingest) {
  if (!ingest) return {};
  return [ingest = std::move(ingest)](AppState& state, const std::vector<KnowledgeEntryIngestRequest>& requests) {
    std::vector<Result<Json>> answers;
    answers.reserve(requests.size());
    for (const KnowledgeEntryIngestRequest& request : requests) answers.push_back(ingest(state, request));
    return answers;
  };
}

void project_posts_to_knowledge(AppState& state, const HeldFolder& account_folder, const Json& profile,
                                const std::vector<AccountPostSample>& samples, const KnowledgeEntriesIngest& ingest) {
  const fs::path path = fs::path("distillation") / "knowledge-projection.json";
  std::vector<std::string> ids = projected_post_ids(account_folder, path);
  std::string platform;
  if (const Json* value = find_member(profile, "platform"); value && value->is_string())
    platform = trim_text(value->get_ref<const std::string&>());
  PlatformEntryKind entry = platform_entry_kind(platform);
  std::unordered_set<std::string> seen(ids.begin(), ids.end());
  // Per id, the first sample a later call may still try (those before it failed).
  std::unordered_map<std::string, size_t> tried_before;
  std::vector<std::pair<size_t, std::string>> ingested;
  while (ingest) {
    std::vector<size_t> round;
    std::unordered_set<std::string> in_round;
    for (size_t at = 0; at < samples.size(); ++at) {
      const std::string& id = samples[at].id;
      if (id.empty() || seen.count(id) || in_round.count(id)) continue;
      if (auto tried = tried_before.find(id); tried != tried_before.end() && at < tried->second) continue;
      round.push_back(at);
      in_round.insert(id);
    }
    if (round.empty()) break;
    std::vector<KnowledgeEntryIngestRequest> requests;
    requests.reserve(round.size());
    for (size_t at : round) requests.push_back(post_ingest_request(samples[at], platform, entry));
    const std::vector<Result<Json>> answers = ingest(state, requests);
    for (size_t k = 0; k < round.size(); ++k) {
      const std::string& id = samples[round[k]].id;
      tried_before[id] = round[k] + 1;
      // A post whose ingest fails stays unrecorded and is tried by the next run.
      if (k >= answers.size() || !answers[k].ok()) continue;
      seen.insert(id);
      ingested.emplace_back(round[k], id);
    }
  }
  if (ingested.empty()) return;
  std::sort(ingested.begin(), ingested.end());
  for (auto& [at, id] : ingested) ids.push_back(std::move(id));
  Json list = Json::array();
  for (const std::string& id : ids) list.push_back(id);
  // A lost write only means these posts are ingested again, as updates.
  (void)write_account_json(account_folder, path, Json{{"projectedPostIds", std::move(list)}});
}

}  // namespace zarvo
