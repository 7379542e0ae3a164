// The learning run's steps in their order.
#include "profile_learning/learn_account_profile.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "helpers/folder_files.h"
#include "helpers/time_ids.h"
#include "profile_learning/held_account_files.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "profile_learning/account_post_samples.h"
#include "profile_learning/creator_profile_document.h"
#include "profile_learning/learning_documents.h"
#include "profile_learning/learning_outputs_json.h"
#include "profile_learning/profile_advice.h"
#include "profile_learning/profile_distillation.h"
#include "profile_learning/profile_layers.h"
#include "profile_learning/profile_statistics.h"
#include "profile_learning/writing_style_skill.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kTopPosts = 10;
constexpr uint64_t kDistillationMinSamples = 10;
constexpr double kDistillationMinCompleteShare = 0.3;

// What each account folder's last run made of its samples, with the samples
// themselves: the rules are pure, so a run over the same samples (an import
// batch that brought no post into them) takes the statistics and the
// evidence posts as they are.
struct SampleFindings {
  ProfileLearningStats stats;
  Json evidence_posts;
};

struct LastFindings {
  std::vector<AccountPostSample> samples;
  std::shared_ptr<const SampleFindings> findings;
};

constexpr size_t kRememberedFoldersAtMost = 32;

std::shared_ptr<const SampleFindings> findings_of(const HeldFolder& account_folder,
                                                  const std::vector<AccountPostSample>& samples) {
  static std::mutex lock;
  static auto* last = new std::map<std::string, LastFindings>;
  const std::string key = account_folder.path().string();
  {
    std::lock_guard guard(lock);
    if (auto known = last->find(key); known != last->end() && known->second.samples == samples)
      return known->second.findings;
  }
  auto findings = std::make_shared<const SampleFindings>(
      SampleFindings{profile_learning_stats(samples), evidence_posts_json(samples)});
  std::lock_guard guard(lock);
  if (!last->contains(key) && last->size() >= kRememberedFoldersAtMost) last->erase(last->begin());
  (*last)[key] = LastFindings{samples, findings};
  return findings;
}

}  // namespace

ProfileLearningStats profile_learning_stats(const std::vector<AccountPostSample>& samples) {
  ProfileLearningStats stats;
  stats.post_count = samples.size();
  stats.content_complete_count =
      static_cast<uint64_t>(std::count_if(samples.begin(), samples.end(), sample_is_complete));
  stats.title_patterns = detect_title_patterns(samples);
  stats.opening_patterns = detect_opening_patterns(samples);
  stats.cta_patterns = detect_cta_patterns(samples);
  stats.topic_tags = count_topic_tags(samples);
  stats.top_posts = select_top_posts(samples, kTopPosts);
  stats.opinion_candidates = extract_opinion_candidates(samples);
  stats.value_words = extract_value_words(samples);

  stats.body_structure = derive_body_structure_rules(samples);
  stats.style_rules = derive_style_rules(samples, stats);
  stats.media_advice = derive_media_advice(samples);
  stats.guardrails = derive_guardrails(samples, stats);
  stats.topic_opportunities = derive_topic_opportunities(stats);
  stats.memory_candidate_seeds = derive_memory_candidate_seeds(stats);

  if (stats.post_count < 10) stats.limitations.push_back("样本少于 10 条，只能形成初步风格判断。");
  if (stats.post_count != 0 && 2 * stats.content_complete_count < stats.post_count)
    stats.limitations.push_back("正文完整率低于 50%，认知层与正文结构判断不稳定。");
  if (stats.opinion_candidates.size() < 3)
    stats.limitations.push_back("观点句候选不足，核心信念暂不应强写入长期记忆。");
  return stats;
}

namespace {

Result<ProfileLearningResult> learn_with(const HeldFolder& account_folder, int64_t schema_version, AppState& state,
                                         const KnowledgeEntriesIngest& ingest) {
  // The posts are the run's evidence, copied into its files, the model's
  // prompt and the knowledge base: a link in place of their folder is
  // refused before anything is read or written.
  if (auto posts = account_folder.entry("posts"); posts && S_ISLNK(posts->st_mode))
    return link_in_place_refusal(account_folder.shown("posts"));
  const std::string generated_at = now_millis_text();
  const Json profile = read_json_beneath(account_folder, "profile.json").value_or(Json::object());
  const std::vector<AccountPostSample> samples = read_account_post_samples(account_folder, kProfileLearningSampleLimit);
  const std::shared_ptr<const SampleFindings> findings = findings_of(account_folder, samples);
  const ProfileLearningStats& stats = findings->stats;

  ZARVO_TRY_ASSIGN(const HeldFolder distillation_folder, account_folder.folder("distillation", true));

  ZARVO_TRY_STATUS(write_evidence_pack_json(distillation_folder, profile, findings->evidence_posts, stats,
                                            schema_version, generated_at));
  ZARVO_TRY_STATUS(write_profile_stats_json(distillation_folder, stats, schema_version, generated_at));
  ZARVO_TRY_STATUS(write_data_draft_md(distillation_folder, profile, stats, generated_at));
  ZARVO_TRY_STATUS(write_ai_distillation_task_md(distillation_folder, profile, stats, generated_at));

  std::optional<Json> distillation;
  if (stats.post_count >= kDistillationMinSamples &&
      static_cast<double>(stats.content_complete_count) / static_cast<double>(stats.post_count) >=
          kDistillationMinCompleteShare)
    distillation = request_profile_distillation(account_folder, state, stats.post_count);

  ZARVO_TRY_STATUS(write_quality_report_json(distillation_folder, stats, schema_version, generated_at));
  ZARVO_TRY_STATUS(write_creator_profile_md(account_folder, profile, stats, generated_at, distillation));
  ZARVO_TRY_STATUS(write_writing_style_skill_md(account_folder, profile, stats, generated_at, distillation));
  ZARVO_TRY_STATUS(write_memory_candidates_json(account_folder, profile, stats, schema_version, generated_at));
  ZARVO_TRY_STATUS(write_learning_summary_md(account_folder, profile, stats, generated_at));

  project_posts_to_knowledge(state, account_folder, profile, samples, ingest);
  // The layer summary is a convenience of the account; its failure is not the run's.
  (void)update_account_profile_json(account_folder, stats, distillation, generated_at);

  return ProfileLearningResult{generated_at, stats.post_count, ready_for_runtime(stats)};
}

}  // namespace

Result<ProfileLearningResult> learn_account_profile(const HeldFolder& account_folder, int64_t schema_version,
                                                    AppState& state, const KnowledgeEntryIngest& ingest) {
  return learn_with(account_folder, schema_version, state, ingest_one_by_one(ingest));
}

Result<ProfileLearningResult> learn_account_profile(const HeldFolder& account_folder, int64_t schema_version,
                                                    AppState& state) {
  return learn_with(account_folder, schema_version, state,
                    [](AppState& app, const std::vector<KnowledgeEntryIngestRequest>& requests) {
                      return ingest_knowledge_entries(nullptr, app, requests);
                    });
}

}  // namespace zarvo
