#include "commands/manuscripts/richpost/richpost_paginator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string_view>

#include "commands/manuscripts/richpost/richpost_measure.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr double kGap = 14;

bool is_strong_break(uint32_t c) {
  return c == '\n' || c == ';' || c == 0x3002 || c == 0xFF01 || c == 0xFF1B || c == 0xFF1F;
}
bool is_weak_break(uint32_t c) {
  return c == '\t' || c == ' ' || c == ',' || c == ':' || c == 0x3001 || c == 0xFF1A || c == 0xFF0C;
}

std::string_view trim_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t k = end - 1;
    while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    size_t pos = k;
    if (!is_richpost_space(next_code_point(text, pos)) || pos != end) break;
    end = k;
  }
  return text.substr(0, end);
}

std::string_view trim_start(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t pos = start;
    if (!is_richpost_space(next_code_point(text, pos))) break;
    start = pos;
  }
  return text.substr(start);
}

bool has_text(std::string_view text) { return !trim_start(text).empty(); }

// Where a too-wide rest is cut for a character budget (in width units):
// after the last strong, else weak, break character up to the hard cut,
// unless that leaves the head narrower than half the budget.
size_t cut_position(std::string_view rest, double budget) {
  double sum = 0;
  size_t hard = rest.size();
  size_t last_strong = 0;
  size_t last_weak = 0;
  for (size_t pos = 0; pos < rest.size();) {
    uint32_t c = next_code_point(rest, pos);
    if (is_strong_break(c)) last_strong = pos;
    if (is_weak_break(c)) last_weak = pos;
    sum += character_width_units(c);
    if (sum >= budget) {
      hard = pos;
      break;
    }
  }
  size_t brk = last_strong != 0 ? last_strong : last_weak != 0 ? last_weak : hard;
  if (text_width_units(rest.substr(0, brk)) < std::max(0.5 * budget, 1.0)) return hard;
  return brk;
}

RichpostPageCapacity capacity_at(size_t position, const PaginationRule& rule) {
  if (rule.estimate >= 2) {
    return page_capacity(position == 0 ? "cover" : position == rule.estimate - 1 ? "ending" : "body");
  }
  return page_capacity(rule.single_page_is_body ? "body" : "cover");
}

// The page so far goes out, but for the headings that close it: they open
// the next page.
void finish_page(PaginatorState& state, std::vector<PaginatedPage>& out) {
  std::vector<ClosingHeading> carried;
  if (!state.closing.empty() && state.page.fragments.size() > state.closing.size()) {
    carried = std::move(state.closing);
    for (const ClosingHeading& heading : carried) {
      state.page.fragments.pop_back();
      state.page.body_height -= kGap + heading.height;
    }
  }
  state.closing.clear();
  ++state.group_finished;
  if (state.page.has_content()) out.push_back(std::move(state.page));
  state.page = PaginatedPage();
  for (const ClosingHeading& heading : carried) {
    state.page.title_height += (state.page.title_block_ids.empty() ? 0 : kGap) + heading.height;
    state.page.title_block_ids.push_back(heading.block_id);
  }
}

// Lays blocks[start..] out from `state`, into `out`; with `marks`, the state
// is noted at the first block start of each position.
void paginate_blocks_from(size_t start, PaginatorState state, const std::vector<PageBlock>& blocks,
                          const PaginationRule& rule, std::vector<PaginatedPage>& out,
                          std::vector<PaginationMark>* marks) {
  for (size_t j = start; j < blocks.size(); ++j) {
    if (marks && (marks->empty() || marks->back().state.position() != state.position())) {
      marks->push_back(PaginationMark{j, out.size(), state});
    }
    const PageBlock& block = blocks[j];
    if (block.type == "page-break") {
      if (state.group_open) finish_group(state, out);
      continue;
    }
    state.group_open = true;
    paginate_group_block(block, rule, state, out);
  }
  if (state.group_open) finish_group(state, out);
}

bool same_block(const PageBlock& a, const PageBlock& b) {
  return a.id == b.id && a.type == b.type && a.level == b.level && a.text == b.text;
}

// The last mark at or before block `block`; marks are in block order and the
// first is at block 0.
size_t mark_at_or_before(const std::vector<PaginationMark>& marks, size_t block) {
  auto after = std::upper_bound(marks.begin(), marks.end(), block,
                                [](size_t b, const PaginationMark& mark) { return b < mark.block; });
  assert(after != marks.begin());
  return static_cast<size_t>(after - marks.begin()) - 1;
}

// A run with the estimate `estimate` (at least two): the base run up to the
// first block start at position estimate - 1, laid out afresh from there.
PaginatedPages pages_with_ending_at(const RichpostPaginationMemo& memo, const std::vector<PageBlock>& blocks,
                                    PaginationRule rule) {
  const std::vector<PaginationMark>& marks = memo.base.marks;
  const size_t ending = rule.estimate - 1;
  auto at = std::lower_bound(marks.begin(), marks.end(), ending,
                             [](const PaginationMark& mark, size_t p) { return mark.state.position() < p; });
  PaginatedPages pages;
  pages.prefix_pages = &memo.base.pages;
  if (at == marks.end() || at->state.position() != ending) {
    pages.prefix = memo.base.pages.size();
    return pages;
  }
  pages.prefix = at->pages;
  paginate_blocks_from(at->block, at->state, blocks, rule, pages.tail, nullptr);
  return pages;
}

}  // namespace

void paginate_group_block(const PageBlock& block, const PaginationRule& rule, PaginatorState& state,
                          std::vector<PaginatedPage>& out) {
  const double f = rule.font_scale;
  const double s = rule.line_height_scale;
  const double lh = richpost_body_line_height(f, s);
  const double reserve = 0.85 * lh + 7;
  const double split_threshold = 3 * lh;
  const double keep_with_next = 1.35 * lh;
  PaginatedPage& cur = state.page;
  const RichpostPageCapacity cap = capacity_at(state.position(), rule);
  const double n = std::max(6 * lh, cap.height - reserve);
  auto height_of = [&](std::string_view text) {
    return measure_block_height(block.type, block.level, text, f, s, cap.width_fraction);
  };
  auto fragment = [&](std::string_view text, bool from_previous, bool to_next) {
    cur.fragments.push_back(PageFragment{block.id, block.type, block.level, std::string(text), from_previous, to_next});
    if (block.type != "heading") state.closing.clear();
  };
  if (block.type == "heading") {
    double x = height_of(block.text);
    if (!cur.has_content()) {
      cur.title_block_ids.push_back(block.id);
      cur.title_height = x;
    } else if ((cur.title_block_ids.empty() ? 0 : kGap) + cur.title_height + cur.body_height + x > n ||
               x + keep_with_next > n - (cur.title_height + cur.body_height)) {
      finish_page(state, out);
      cur.title_height += (cur.title_block_ids.empty() ? 0 : kGap) + x;
      cur.title_block_ids.push_back(block.id);
    } else if (cur.fragments.empty()) {
      cur.title_height += (cur.title_block_ids.empty() ? 0 : kGap) + x;
      cur.title_block_ids.push_back(block.id);
    } else {
      fragment(block.text, false, false);
      cur.body_height += kGap + x;
      state.closing.push_back({block.id, x});
    }
    return;
  }
  double g = cur.has_content() ? kGap : 0;
  double h = height_of(block.text);
  if (n >= cur.title_height + cur.body_height + g + h) {
    fragment(block.text, false, false);
    cur.body_height += g + h;
    return;
  }
  std::string rest = block.text;
  bool continued = false;
  const double unit = std::min(44.0, std::max(6.0, kRichpostPageWidth * cap.width_fraction /
                                                       (std::max(kRichpostBodyFontSize * f, 1.0) * 1.02)));
  while (true) {
    g = cur.has_content() ? kGap : 0;
    h = height_of(rest);
    if (n >= cur.title_height + cur.body_height + g + h) {
      fragment(rest, continued, false);
      cur.body_height += g + h;
      break;
    }
    double room = std::max(n - cur.title_height - cur.body_height - g, 0.0);
    if (room < split_threshold && cur.has_content()) {
      finish_page(state, out);
      continue;
    }
    double budget = std::floor(room / lh) * unit;
    std::string head;
    std::string tail;
    if (text_width_units(rest) <= budget) {
      head = trim_text(rest);
    } else {
      size_t cut = cut_position(rest, budget);
      head = std::string(trim_end(std::string_view(rest).substr(0, cut)));
      tail = std::string(trim_start(std::string_view(rest).substr(cut)));
    }
    if (has_text(head) && has_text(tail)) {
      fragment(head, continued, true);
      cur.body_height += g + height_of(head);
      finish_page(state, out);
      rest = std::move(tail);
      continued = true;
      continue;
    }
    if (!cur.has_content()) {
      cur.whole_block_ids.push_back(block.id);
      cur.body_height += h;
      break;
    }
    finish_page(state, out);
  }
}

void finish_group(PaginatorState& state, std::vector<PaginatedPage>& out) {
  if (state.page.has_content()) finish_page(state, out);
  state = PaginatorState();
  state.group_first = out.size();
}

void paginate_run_from(PaginationRun& run, size_t from_mark, const std::vector<PageBlock>& blocks,
                       const PaginationRule& rule, bool keep_marks) {
  if (run.marks.empty()) {
    run.pages.clear();
    paginate_blocks_from(0, PaginatorState(), blocks, rule, run.pages, keep_marks ? &run.marks : nullptr);
    return;
  }
  assert(from_mark < run.marks.size());
  run.marks.resize(from_mark + 1);
  const PaginationMark& mark = run.marks.back();
  run.pages.resize(mark.pages);
  const size_t start = mark.block;
  PaginatorState state = mark.state;
  if (!keep_marks) run.marks.clear();
  paginate_blocks_from(start, std::move(state), blocks, rule, run.pages, keep_marks ? &run.marks : nullptr);
}

PaginatedPages paginate_blocks_resuming(const std::vector<PageBlock>& blocks, double font_scale,
                                        double line_height_scale, bool single_page_is_body,
                                        RichpostPaginationMemo& memo) {
  const bool same_rule = memo.filled && memo.font_scale == font_scale &&
                         memo.line_height_scale == line_height_scale &&
                         memo.single_page_is_body == single_page_is_body;
  if (!same_rule || memo.single.marks.empty() || memo.base.marks.empty()) {
    memo = RichpostPaginationMemo();
  }
  // Every state noted at or before the first changed block followed from
  // blocks that did not change.
  size_t changed = 0;
  if (!memo.single.marks.empty()) {
    const size_t common = std::min(blocks.size(), memo.blocks.size());
    while (changed < common && same_block(blocks[changed], memo.blocks[changed])) ++changed;
  }
  PaginationRule rule{font_scale, line_height_scale, single_page_is_body, 1};
  if (memo.single.marks.empty()) {
    paginate_run_from(memo.single, 0, blocks, rule, true);
  } else {
    paginate_run_from(memo.single, mark_at_or_before(memo.single.marks, changed), blocks, rule, true);
  }
  rule.estimate = kNoEndingPage;
  if (memo.base.marks.empty()) {
    paginate_run_from(memo.base, 0, blocks, rule, true);
  } else {
    paginate_run_from(memo.base, mark_at_or_before(memo.base.marks, changed), blocks, rule, true);
  }
  memo.filled = true;
  memo.font_scale = font_scale;
  memo.line_height_scale = line_height_scale;
  memo.single_page_is_body = single_page_is_body;
  memo.blocks = blocks;

  // The count with the single-page room is the first estimate; each pass
  // lays out with the count the one before found, four at most.
  size_t estimate = std::max<size_t>(1, memo.single.pages.size());
  PaginatedPages pages;
  for (int pass = 0; pass < 4; ++pass) {
    if (estimate == 1) {
      pages = PaginatedPages{&memo.single.pages, memo.single.pages.size(), {}};
    } else {
      rule.estimate = estimate;
      pages = pages_with_ending_at(memo, blocks, rule);
    }
    size_t total = std::max<size_t>(1, pages.size());
    if (total == estimate) break;
    estimate = total;
  }
  return pages;
}

}  // namespace zarvo
