// The four JSON files of a learning run: "evidence-pack.json", "stats.json"
// and "quality-report.json" in the account's "distillation" folder and
// "memory-candidates.json" in the account folder. Each is replaced whole
// (temporary file and rename); a failed write answers its error text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

Status write_evidence_pack_json(const HeldFolder& distillation_folder, const Json& profile,
                                const std::vector<AccountPostSample>& samples, const ProfileLearningStats& stats,
                                int64_t schema_version, const std::string& generated_at);
// The same with the pack's "posts" made before (`evidence_posts_json`).
Status write_evidence_pack_json(const HeldFolder& distillation_folder, const Json& profile, const Json& posts,
                                const ProfileLearningStats& stats, int64_t schema_version,
                                const std::string& generated_at);
// The evidence pack's "posts": its first samples, each `evidence_post_json`.
Json evidence_posts_json(const std::vector<AccountPostSample>& samples);
Status write_profile_stats_json(const HeldFolder& distillation_folder, const ProfileLearningStats& stats,
                                int64_t schema_version, const std::string& generated_at);
Status write_quality_report_json(const HeldFolder& distillation_folder, const ProfileLearningStats& stats,
                                 int64_t schema_version, const std::string& generated_at);
Status write_memory_candidates_json(const HeldFolder& account_folder, const Json& profile,
                                    const ProfileLearningStats& stats, int64_t schema_version,
                                    const std::string& generated_at);

// One element of the evidence pack's "posts".
Json evidence_post_json(const AccountPostSample& sample);
// One element of "candidates".
Json memory_candidate_json(const MemoryCandidateSeed& seed, const std::string& account_id,
                           const std::string& generated_at);
// Complete samples over all samples, to two decimals; 0 with none.
double content_completeness(const ProfileLearningStats& stats);

}  // namespace zarvo
