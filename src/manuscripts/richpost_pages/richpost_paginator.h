// The rich-post paginator as a machine that takes one block at a time, and
// the runs of it a layout needs, remembered so that the next layout of the
// same post resumes where its blocks begin to differ.
//
// A page's room depends on its position only where a block starts (a block
// cut over several pages keeps the room it started with): the first page is
// a cover, the page at the estimated count minus one an ending, the others
// body pages; with an estimate of one every page gets the single-page room.
// So a run with an estimate E of at least two is the run without an ending
// page (the base run) up to the first block that starts at position E - 1,
// and from there it only needs the base run's state at that point.
//
// After an edit a run lays out again from the state at the last page start
// before the first changed block, and stops as soon as it stands at a page
// start the earlier run noted with the same state, before the same blocks:
// what follows is the earlier run's, moved by the pages gained or lost.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "manuscripts/richpost_pages/page_blocks.h"
#include "manuscripts/richpost_pages/richpost_paginate.h"

namespace zarvo {

// What the room of a page follows: the typography, whether a single page is a
// body page, and the estimated page count (no page is an ending with the
// largest count).
struct PaginationRule {
  double font_scale = 1;
  double line_height_scale = 1;
  bool single_page_is_body = true;
  size_t estimate = 1;
};
inline constexpr size_t kNoEndingPage = std::numeric_limits<size_t>::max();

// A heading that closes the page so far (as a body fragment), with its
// height: a heading never ends a page, it opens the next one instead.
struct ClosingHeading {
  std::string block_id;
  double height = 0;

  bool operator==(const ClosingHeading&) const = default;
};

// The paginator between two blocks. Page breaks end a group: the next one
// starts on a new page with nothing carried over.
struct PaginatorState {
  size_t position = 0;      // whose room the next block gets: the pages finished so far
  bool group_open = false;  // the group holds a block
  PaginatedPage page;
  std::vector<ClosingHeading> closing;
};

// The state at the first block start of each position, with how many pages
// were finished by then.
struct PaginationMark {
  size_t block = 0;
  size_t pages = 0;
  PaginatorState state;
};

struct PaginationRun {
  std::vector<PaginatedPage> pages;
  std::vector<PaginationMark> marks;
};

// Lays `blocks` out from the start, noting the marks.
void paginate_run(PaginationRun& run, const std::vector<PageBlock>& blocks, const PaginationRule& rule);
// Lays `blocks` out again where they differ from `earlier_blocks`, which
// `run` was laid out from with the same rule: from the last mark at or
// before the first changed block, up to a page start where the earlier run
// stood in the same state before the same blocks (`rule`'s estimate is one
// or the largest count).
void paginate_run_again(PaginationRun& run, const std::vector<PageBlock>& earlier_blocks,
                        const std::vector<PageBlock>& blocks, const PaginationRule& rule);

// One block of a group laid out (page breaks are not looked at here), and the
// group's last page finished.
void paginate_group_block(const PageBlock& block, const PaginationRule& rule, PaginatorState& state,
                          std::vector<PaginatedPage>& out);
void finish_group(PaginatorState& state, std::vector<PaginatedPage>& out);

// What the last layout of a post remembers: its blocks and rule, the run
// with the single-page estimate (its page count is the first estimate) and
// the base run.
// A proposed page's value, with the page, master and assets it was made of.
struct ProposedPageValue {
  PaginatedPage page;
  std::string master;
  std::vector<std::string> assets;
  Json value;
};

struct RichpostPaginationMemo {
  bool filled = false;
  double font_scale = 1;
  double line_height_scale = 1;
  bool single_page_is_body = true;
  std::vector<PageBlock> blocks;
  PaginationRun single;
  PaginationRun base;
  // The last proposal's pages by position: the next proposal takes the value
  // of a page made of the same again. The values are moved into the proposal
  // and given back by the caller once done with it (give_back_proposed_pages);
  // until then none is taken.
  std::vector<ProposedPageValue> proposed;
  bool proposed_given_back = false;
  RichpostProposalOrigin origin;  // of the last proposal
};

// Moves the proposal's pages back into the memo that made them.
void give_back_proposed_pages(RichpostPaginationMemo& memo, Json& proposal);

// The finished pages of a layout: the first `prefix` pages of a run (not
// copied), then `tail`.
struct PaginatedPages {
  const std::vector<PaginatedPage>* prefix_pages = nullptr;
  size_t prefix = 0;
  std::vector<PaginatedPage> tail;

  size_t size() const { return prefix + tail.size(); }
  const PaginatedPage& operator[](size_t i) const { return i < prefix ? (*prefix_pages)[i] : tail[i - prefix]; }
};

// The pages of `blocks` as a whole layout makes them (a first count with the
// single-page room, then up to four passes until the count holds), laid out
// again only where they differ from the memo's blocks (a memo of another
// rule lays out whole); the memo is brought up to date. The answer may
// point into the memo.
PaginatedPages paginate_blocks_resuming(const std::vector<PageBlock>& blocks, double font_scale,
                                        double line_height_scale, bool single_page_is_body,
                                        RichpostPaginationMemo& memo);

}  // namespace zarvo
