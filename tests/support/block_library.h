// A small library of document blocks for the block search's tests: Latin
// and Chinese texts, rare and common words, capitals, LIKE wildcards, short
// and long blocks, in two sources ("src" and "other") under paths of mixed
// case, some with a title.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "knowledge_index/document_block_record.h"

namespace zarvo::testing {

// Block `n` of `source`: the document "<source>-<path>", the block
// "<document>#<n>", its normalized text beside the text.
DocumentBlockRecord library_block(int n, std::string source, std::string path, std::string text,
                                  std::optional<std::string> title = std::nullopt);
// The library's fifteen texts `rounds` times over, numbered in turn.
std::vector<DocumentBlockRecord> mixed_block_library(int rounds);

}  // namespace zarvo::testing
