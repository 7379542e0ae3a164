// The JSON forms of the learning records.
#include "profile_learning/profile_learning_records.h"

namespace zarvo {

Json pattern_stat_to_value(const PatternStat& stat) { return record_to_value(stat); }

Json opinion_candidate_to_value(const OpinionCandidate& candidate) { return record_to_value(candidate); }

bool ready_for_runtime(const ProfileLearningStats& stats) {
  return stats.post_count >= 3 && stats.content_complete_count >= 1 && stats.limitations.size() < 3;
}

}  // namespace zarvo
