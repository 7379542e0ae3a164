// The evidence pack of an indexed knowledge search: one hit object per
// ranked block, with its citation anchors, visual source and evidence, and
// the pack the model cites from, with its grounding contract.
#pragma once

#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_optional.h"
#include "json/json_write.h"
#include "knowledge_index/block_search.h"
#include "knowledge_index/query_profile.h"

namespace zarvo {

// {jurisdiction, authority, authorityLevel, effectiveDate, expiryDate,
// documentType, isSuperseded} of a ranked block or a stored block.
template <class Block>
Json legal_metadata_json(const Block& b) {
  return Json{{"jurisdiction", text_or_null(b.jurisdiction)},
              {"authority", text_or_null(b.authority)},
              {"authorityLevel", b.authority_level ? Json(*b.authority_level) : Json(nullptr)},
              {"effectiveDate", text_or_null(b.effective_date)},
              {"expiryDate", text_or_null(b.expiry_date)},
              {"documentType", text_or_null(b.document_type)},
              {"isSuperseded", b.is_superseded}};
}

struct EvidencePack {
  std::vector<Json> hits;
  Json pack;
};

// `db` is the catalog connection of the search.
Result<EvidencePack> build_evidence_pack(AppState& state, SqliteConnection& db,
                                         const std::vector<RankedDocumentBlock>& hits, const std::string& query,
                                         bool hybrid, const QueryCues& cues);

}  // namespace zarvo
