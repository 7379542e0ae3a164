// Writers of the learning run's JSON outputs.
#include "profile_learning/learning_outputs_json.h"

#include <cmath>

#include "helpers/file_utils.h"
#include "helpers/text_cleanup.h"
#include "profile_learning/account_post_samples.h"
#include "profile_learning/learning_text.h"
#include "profile_learning/held_account_files.h"

namespace zarvo {

namespace {

constexpr size_t kEvidencePosts = 80;
constexpr size_t kExcerptChars = 900;

Json pattern_list(const std::vector<PatternStat>& stats) {
  Json list = Json::array();
  for (const PatternStat& stat : stats) list.push_back(pattern_stat_to_value(stat));
  return list;
}

Json text_list(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

}  // namespace

Json evidence_post_json(const AccountPostSample& sample) {
  return Json{
      {"contentExcerpt", truncate_with_ellipsis(sample.content, kExcerptChars)},
      {"id", sample.id},
      {"kind", sample.kind},
      {"mediaCount", sample.media_count},
      {"publishedAt", sample.published_at},
      {"stats", write_post_stats_json(sample.stats)},
      {"tags", text_list(sample.tags)},
      {"title", sample.title},
      {"url", sample.url},
  };
}

Json evidence_posts_json(const std::vector<AccountPostSample>& samples) {
  Json posts = Json::array();
  for (size_t i = 0; i < samples.size() && i < kEvidencePosts; ++i) posts.push_back(evidence_post_json(samples[i]));
  return posts;
}

Status write_evidence_pack_json(const HeldFolder& distillation_folder, const Json& profile,
                                const std::vector<AccountPostSample>& samples, const ProfileLearningStats& stats,
                                int64_t schema_version, const std::string& generated_at) {
  return write_evidence_pack_json(distillation_folder, profile, evidence_posts_json(samples), stats, schema_version,
                                  generated_at);
}

Status write_evidence_pack_json(const HeldFolder& distillation_folder, const Json& profile, const Json& posts,
                                const ProfileLearningStats& stats, int64_t schema_version,
                                const std::string& generated_at) {
  Json opinions = Json::array();
  for (const OpinionCandidate& candidate : stats.opinion_candidates)
    opinions.push_back(opinion_candidate_to_value(candidate));
  Json top_posts = Json::array();
  for (const AccountPostSample& post : stats.top_posts) top_posts.push_back(post.id);
  Json pack{
      {"generatedAt", generated_at},
      {"opinionCandidates", std::move(opinions)},
      {"posts", posts},
      {"profile", profile},
      {"schemaVersion", schema_version},
      {"sourceType", "own_account"},
      {"topPosts", std::move(top_posts)},
  };
  return write_account_json(distillation_folder, "evidence-pack.json", pack);
}

Status write_profile_stats_json(const HeldFolder& distillation_folder, const ProfileLearningStats& stats,
                                int64_t schema_version, const std::string& generated_at) {
  Json value{
      {"contentCompleteCount", stats.content_complete_count},
      {"ctaPatterns", pattern_list(stats.cta_patterns)},
      {"generatedAt", generated_at},
      {"openingPatterns", pattern_list(stats.opening_patterns)},
      {"postCount", stats.post_count},
      {"schemaVersion", schema_version},
      {"titlePatterns", pattern_list(stats.title_patterns)},
      {"topicTags", pattern_list(stats.topic_tags)},
      {"valueWords", pattern_list(stats.value_words)},
  };
  return write_account_json(distillation_folder, "stats.json", value);
}

double content_completeness(const ProfileLearningStats& stats) {
  if (stats.post_count == 0) return 0.0;
  double percent = 100.0 * static_cast<double>(stats.content_complete_count) / static_cast<double>(stats.post_count);
  return std::round(percent) / 100.0;
}

Status write_quality_report_json(const HeldFolder& distillation_folder, const ProfileLearningStats& stats,
                                 int64_t schema_version, const std::string& generated_at) {
  Json report{
      {"contentCompleteness", content_completeness(stats)},
      {"generatedAt", generated_at},
      {"hasGuardrails", !stats.guardrails.empty()},
      {"hasOpinionCandidates", !stats.opinion_candidates.empty()},
      {"hasStyleRules", !stats.style_rules.empty()},
      {"hasTitlePatterns", !stats.title_patterns.empty()},
      {"readyForRuntime", ready_for_runtime(stats)},
      {"sampleSize", stats.post_count},
      {"schemaVersion", schema_version},
      {"sourceType", "own_account"},
      {"warnings", text_list(stats.limitations)},
  };
  return write_account_json(distillation_folder, "quality-report.json", report);
}

Json memory_candidate_json(const MemoryCandidateSeed& seed, const std::string& account_id,
                           const std::string& generated_at) {
  return Json{
      {"accountId", account_id},
      {"confidence", seed.confidence},
      {"createdAt", generated_at},
      {"evidencePostIds", text_list(seed.evidence_post_ids)},
      {"kind", seed.kind},
      {"scope", "space"},
      {"source", "profile_learning"},
      {"status", "pending"},
      {"text", seed.text},
  };
}

Status write_memory_candidates_json(const HeldFolder& account_folder, const Json& profile,
                                    const ProfileLearningStats& stats, int64_t schema_version,
                                    const std::string& generated_at) {
  std::string account_id = profile_text(profile, "id").value_or("");
  Json candidates = Json::array();
  for (const MemoryCandidateSeed& seed : stats.memory_candidate_seeds)
    candidates.push_back(memory_candidate_json(seed, account_id, generated_at));
  Json value{
      {"candidates", std::move(candidates)},
      {"schemaVersion", schema_version},
      {"updatedAt", generated_at},
  };
  return write_account_json(account_folder, "memory-candidates.json", value);
}

}  // namespace zarvo
