// Turning a proposed page plan (from the pagination or from the user's
// corrections) into the stored plan: names are normalised, blocks and assets
// that do not exist are dropped, the first zone that names a block keeps it,
// blocks no page places go to overflow pages with the images no page shows,
// empty pages are dropped and the rest numbered by position.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

#include "manuscripts/richpost_pages/page_blocks.h"
#include "manuscripts/richpost_pages/richpost_image_asset.h"
#include "manuscripts/richpost_pages/richpost_paginate.h"
#include "json/json_write.h"
#include "manuscripts/richpost_theme_record.h"

namespace zarvo {

// The cover first (when there is one), then the images in order.
std::vector<PackageImageAsset> collect_package_assets(const std::optional<PackageImageAsset>& cover,
                                                      const std::vector<PackageImageAsset>& images);
// The "assetIds" of the zones background, media, footer, overlay,
// decoration, title and body, in that order, repeats kept.
std::vector<std::string> zone_asset_ids(const Json& zones);
// The ids of the blocks a plan has placed, as the blocks' own ids.
using PlacedBlockIds = std::unordered_set<std::string_view>;
// One proposed fragment checked against the blocks; its block id joins
// `used` whether or not the fragment survives.
std::optional<Json> read_plan_fragment(const Json& fragment, const PageBlockIndex& blocks, PlacedBlockIds& used);
Json copy_overflow_page(const Json& page);

// What a build made of each proposed page, so that the next build of the
// same package takes what it made of the pages proposed again (the next
// proposal's origin tells which: made from the one the memo was built from),
// over blocks and assets that read the same, instead of making them again. A
// page is taken only while every page before it was: which blocks a page
// keeps depends on those the pages before it placed. A build of a proposal
// of unknown origin uses no memo.
// The stored pages themselves are not copied: a build moves them into the
// plan it answers, and the caller gives them back when it is done with the
// plan (give_back_plan_pages); a memo not given its pages back is not used.
// A block a proposed page names, as it read then (none: no such block).
struct RichpostNamedBlock {
  std::string id;
  std::optional<PageBlock> block;
};
struct RichpostPlanPageMemo {
  std::vector<RichpostNamedBlock> named;  // the blocks the page names
  std::vector<std::string> placed;        // the blocks it placed
  bool kept = false;                      // whether a stored page was made of it
  Json built;                             // that page, once given back
};
struct RichpostPlanMemo {
  uint64_t proposal = 0;  // the proposal it was built from (RichpostProposalOrigin::made)
  std::string assets;     // the package's asset ids then
  std::vector<RichpostPlanPageMemo> pages;
  // Of the last build: how many stored pages at its start were taken, and
  // which memo page each stored page came from (none: an overflow page).
  size_t taken = 0;
  std::vector<size_t> stored_from;
  bool given_back = false;
};
inline constexpr size_t kNoMemoPage = static_cast<size_t>(-1);
// Moves the plan's pages back into the memo of the build that made it.
void give_back_plan_pages(RichpostPlanMemo& memo, Json& plan);

// `all_blocks`, when given, is index_page_blocks(blocks) of the caller.
Json build_richpost_page_plan(const Json& proposal, std::string_view title, const std::vector<PageBlock>& blocks,
                              const std::optional<PackageImageAsset>& cover,
                              const std::vector<PackageImageAsset>& images, std::string_view source, double font_scale,
                              double line_height_scale, const RichpostThemeSpec& theme,
                              RichpostPlanMemo* memo = nullptr, const RichpostProposalOrigin* origin = nullptr,
                              const PageBlockIndex* all_blocks = nullptr);

}  // namespace zarvo
