// The catalog's two lexical lanes of the block search.
//
// The full-text lane: the blocks of a source that the FTS5 mirror matches,
// best bm25 first, at most `limit`.
//
// The supplement lane: the blocks of a source whose
// normalized text, lowered title or lowered path holds one of the terms (SQL
// LIKE '%term%'), in the order of the source's path index, at most `limit`.
// The trigram table over the same three texts finds the candidates; the LIKE
// tests decide, so the rows are those of a scan of the source's blocks.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/result.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_record.h"

namespace zarvo {

// The trigram table and its term list (the texts carry two trailing spaces,
// so every piece of one or two characters begins a trigram).
inline constexpr const char* kBlockTrigramTable = "knowledge_document_blocks_trigram";
// Blocks whose normalized text is longer than this many characters (a line
// longer than a block, as logs and data dumps hold) are left out of the
// trigram table, whose index of such text would come to several times the
// text; the lane tests them by their LIKE tests alone, found through a
// partial index of the long blocks of each source. A block the builder cuts
// from ordinary lines is far shorter.
inline constexpr int kTrigramIndexedChars = 4096;

// The columns a lane reads of each block: all of them, or only what the
// lexical ranking reads (KNOWLEDGE_BLOCK_RANKING_COLUMNS), the others blank
// until `read_whole_block_candidates` reads the blocks kept. The rows and
// their order are the same in both.
enum class BlockColumns { whole, ranking };

// Blocks a search has read already, by id. The supplement leaves their rows
// out of its answer, in the same read: the other rows are the ones, and in
// the order, it gives without them (they still count towards the limit),
// and the rows left out are not read again.
using BlocksReadBefore = std::unordered_set<std::string_view>;

Result<std::vector<DocumentBlockCandidate>> supplement_block_candidates(
    SqliteConnection& db, const std::string& source_id, const std::vector<std::string>& terms, int64_t limit,
    BlockColumns columns = BlockColumns::whole, const BlocksReadBefore* read_before = nullptr);
// The same by reading every block of the source: for terms the index cannot
// serve (a LIKE wildcard, a short piece with letters that have case beyond
// ASCII, a piece that begins too many trigrams), and the reference of tests.
Result<std::vector<DocumentBlockCandidate>> scan_supplement_block_candidates(
    SqliteConnection& db, const std::string& source_id, const std::vector<std::string>& terms, int64_t limit,
    BlockColumns columns = BlockColumns::whole);

Result<std::vector<DocumentBlockCandidate>> fts_block_candidates(SqliteConnection& db, const std::string& expression,
                                                                 const std::string& source_id, int64_t limit,
                                                                 BlockColumns columns = BlockColumns::whole);
// The same by one statement that reads every matching block before the
// cut: the answer when the mirror holds rows of blocks gone, and the
// reference of tests.
Result<std::vector<DocumentBlockCandidate>> fts_block_candidates_by_join(SqliteConnection& db,
                                                                         const std::string& expression,
                                                                         const std::string& source_id, int64_t limit,
                                                                         BlockColumns columns = BlockColumns::whole);

// The blocks with these ids read whole, each once, in no set order (an id
// no block has is left out).
Result<std::vector<DocumentBlockCandidate>> read_whole_block_candidates(SqliteConnection& db,
                                                                        const std::vector<std::string>& block_ids);

// Reads a statement's candidate rows (with the bm25 rank column when `ranked`).
Result<std::vector<DocumentBlockCandidate>> read_block_candidates(SqliteStatement& stmt, bool ranked);

// Removes every block and clears the trigram table with them, inside the
// caller's transaction.
Status clear_all_document_blocks(SqliteConnection& db);

// Creates the trigram table, its term list and the triggers that keep it in
// step with the blocks, filled from the blocks, when the catalog lacks it.
Status ensure_block_trigram_table(SqliteConnection& db);

}  // namespace zarvo
