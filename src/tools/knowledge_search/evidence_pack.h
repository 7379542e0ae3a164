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
  Json legal = Json::object();
  legal["jurisdiction"] = text_or_null(b.jurisdiction);
  legal["authority"] = text_or_null(b.authority);
  legal["authorityLevel"] = b.authority_level ? Json(*b.authority_level) : Json(nullptr);
  legal["effectiveDate"] = text_or_null(b.effective_date);
  legal["expiryDate"] = text_or_null(b.expiry_date);
  legal["documentType"] = text_or_null(b.document_type);
  legal["isSuperseded"] = b.is_superseded;
  return legal;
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
