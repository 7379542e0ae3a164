// One profile learning run for one creator account folder: the posts read
// as samples, the deterministic statistics and advice, the evidence files
// and documents, a model distillation when the sample is good enough, the
// posts projected into the knowledge base and the layer summary written into
// "profile.json".
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "profile_learning/knowledge_projection.h"
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

struct AppState;

inline constexpr size_t kProfileLearningSampleLimit = 240;

// Synchronous. Ends with the error text of the "distillation" folder's
// creation or of a failing writer; the distillation, the projection and the
// "profile.json" update never end it. The posts go into the knowledge base
// through the knowledge entries ingest (all of a run at once), with no
// front-end events.
Result<ProfileLearningResult> learn_account_profile(const HeldFolder& account_folder, int64_t schema_version,
                                                    AppState& state);
// The same with the ingest handed in (called once per post to project).
Result<ProfileLearningResult> learn_account_profile(const HeldFolder& account_folder, int64_t schema_version,
                                                    AppState& state, const KnowledgeEntryIngest& ingest);

// The statistics of a sample list: counts, rules, advice and limitations.
ProfileLearningStats profile_learning_stats(const std::vector<AccountPostSample>& samples);

}  // namespace zarvo
