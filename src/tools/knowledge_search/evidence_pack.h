// The evidence pack of an indexed knowledge search: one hit object per
// ranked block, with its citation anchors, visual source and evidence, and
// the pack the model cites from, with its grounding contract.
#pragma once

#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge_index/block_search.h"
#include "knowledge_index/query_profile.h"

namespace zarvo {

struct EvidencePack {
  std::vector<Json> hits;
  Json pack;
};

Result<EvidencePack> build_evidence_pack(AppState& state, const std::vector<RankedDocumentBlock>& hits,
                                         const std::string& query, bool hybrid, const QueryCues& cues);

}  // namespace zarvo
