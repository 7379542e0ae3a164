// Reading citation anchors back from the knowledge catalog: one by id, all
// of a block, or a block's anchors whose quote holds a needle; and their
// JSON form of nineteen keys.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/citation_anchors.h"
#include "records/space_record.h"

namespace zarvo {

Result<std::optional<CitationAnchorRecord>> get_citation_anchor(AppState& state, const std::string& anchor_id);
// Every anchor of the block by char_start.
Result<std::vector<CitationAnchorRecord>> list_block_citation_anchors(AppState& state, const std::string& block_id);
// At most max(limit, 1) anchors whose normalised quote is LIKE "%needle%"
// (the needle normalised, bound, its "%" and "_" keeping their meaning),
// else the block's first anchors.
Result<std::vector<CitationAnchorRecord>> find_block_citation_anchors(AppState& state, const std::string& block_id,
                                                                      std::string_view needle, size_t limit);
// The same on a catalog connection the caller holds (one for many blocks).
Result<std::vector<CitationAnchorRecord>> find_block_citation_anchors_on(SqliteConnection& db,
                                                                         const std::string& block_id,
                                                                         std::string_view needle, size_t limit);
// The same for many blocks in one statement, by block id (a block without
// anchors is left out).
Result<std::map<std::string, std::vector<CitationAnchorRecord>>> find_blocks_citation_anchors_on(
    SqliteConnection& db, const std::vector<std::string>& block_ids, std::string_view needle, size_t limit);
// The nineteen keys, nulls written; a malformed section path reads as [].
// The source goes by the name the window shows it by, with these spaces
// (`shown_source_name`).
Json citation_anchor_json(const CitationAnchorRecord& anchor, const std::vector<SpaceRecord>& spaces);
// The anchors' ids, and the anchors in their JSON form, in the given order.
Json citation_anchor_ids(const std::vector<CitationAnchorRecord>& anchors);
Json citation_anchors_json(const std::vector<CitationAnchorRecord>& anchors, const std::vector<SpaceRecord>& spaces);
// A JSON array of texts, or [] for anything else.
std::vector<std::string> section_path_from_json_text(std::string_view text);

}  // namespace zarvo
