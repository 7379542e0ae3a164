// A rich post's blocks laid out over fixed-size pages: page breaks start new
// groups, each page takes what fits the height its role (cover, body,
// ending) leaves, long blocks are cut into fragments at sentence or clause
// boundaries, and the package's images go one to a page. The page count is
// estimated and refined over up to four passes because the first and last
// pages hold less than the others (the paginator itself, and how a layout
// resumes from a changed block: richpost_paginator.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manuscripts/richpost_pages/page_blocks.h"
#include "json/json_write.h"
#include "manuscripts/richpost_theme_record.h"

namespace zarvo {

struct RichpostPaginationMemo;

// Where a proposal's pages come from: `made` names the proposal (no two
// alike in a run of the app), `made_from` the one before it of the same
// package (0: none), and `same[i]` tells that page i is the value that one
// had at i, made of the same page.
struct RichpostProposalOrigin {
  uint64_t made = 0;
  uint64_t made_from = 0;
  std::vector<bool> same;
};

struct RichpostPageCapacity {
  double height = 0;
  double width_fraction = 0;
};
// "cover" 433.07 × 0.76, "body" 582.4 × 0.84, "ending" 358.4 × 0.76.
RichpostPageCapacity page_capacity(std::string_view role);

// A piece of a block in a page's body (a whole block is one piece too).
struct PageFragment {
  std::string block_id;
  std::string type;
  std::optional<uint8_t> level;
  std::string text;
  bool continued_from_previous = false;
  bool continues_to_next = false;

  bool operator==(const PageFragment&) const = default;
};

struct PaginatedPage {
  std::vector<std::string> title_block_ids;
  std::vector<std::string> whole_block_ids;
  std::vector<PageFragment> fragments;
  double title_height = 0;
  double body_height = 0;

  bool has_content() const { return !title_block_ids.empty() || !whole_block_ids.empty() || !fragments.empty(); }
  bool operator==(const PaginatedPage&) const = default;
};

Json page_fragment_value(std::string_view block_id, std::string_view type, std::optional<uint8_t> level,
                         std::string_view text, bool continued_from_previous, bool continues_to_next);
Json zone_value(const std::vector<std::string>& block_ids, const std::vector<std::string>& asset_ids,
                const std::vector<Json>& fragments);
Json build_page_zones(const PageBlockIndex& blocks, std::string_view role, std::string_view page_template,
                      const std::vector<std::string>& block_ids, const std::vector<std::string>& asset_ids);
// "page-001", "page-002", … "page-1000".
std::string richpost_page_id(size_t index);
void assign_page_ids(Json& pages);

// True when the theme keeps the default cover frame and has no cover background:
// a single page is then a body page.
bool richpost_single_page_is_body(const RichpostThemeSpec& theme);

// The stored plan: "version" 1, the title, "generatedAt" now, the source,
// "pageCount" and the pages.
Json richpost_plan_value(std::string_view title, std::string_view source, Json pages);
Json paginate_page_blocks(std::string_view title, const std::vector<PageBlock>& blocks,
                          const std::optional<std::string>& cover_asset_id,
                          const std::vector<std::string>& image_asset_ids, std::string_view source, double font_scale,
                          double line_height_scale, const RichpostThemeSpec& theme);
// The same, laid out only from the first block that differs from those of
// the layout `memo` remembers (richpost_paginator.h), which it then holds.
Json paginate_page_blocks(std::string_view title, const std::vector<PageBlock>& blocks,
                          const std::optional<std::string>& cover_asset_id,
                          const std::vector<std::string>& image_asset_ids, std::string_view source, double font_scale,
                          double line_height_scale, const RichpostThemeSpec& theme, RichpostPaginationMemo& memo);

}  // namespace zarvo
