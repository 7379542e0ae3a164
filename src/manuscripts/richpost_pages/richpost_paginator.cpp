#include "manuscripts/richpost_pages/richpost_paginator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string_view>

#include "manuscripts/richpost_pages/richpost_measure.h"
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
  ++state.position;
  if (state.page.has_content()) out.push_back(std::move(state.page));
  state.page = PaginatedPage();
  for (const ClosingHeading& heading : carried) {
    state.page.title_height += (state.page.title_block_ids.empty() ? 0 : kGap) + heading.height;
    state.page.title_block_ids.push_back(heading.block_id);
  }
}

// What an earlier run laid out past the point a run resumes from, and how
// its blocks line up with the new ones: from `suffix_from` on, new block j
// is earlier block j - `shift`.
struct EarlierRun {
  std::vector<PaginatedPage> pages;  // its pages from `first_page` on
  size_t first_page = 0;
  std::vector<PaginationMark> marks;  // its marks past the one resumed from
  size_t next_mark = 0;
  size_t suffix_from = 0;
  std::ptrdiff_t shift = 0;
  // The room depends on the position (the base run's cover), not only on
  // the state.
  bool position_matters = false;
};

bool same_standing(const PaginatorState& now, const PaginatorState& then, bool position_matters) {
  if (now.group_open != then.group_open || !(now.page == then.page) || now.closing != then.closing) return false;
  if (!position_matters) return true;
  return now.position == then.position || (now.position > 0 && then.position > 0);
}

// At block start `j`: when the earlier run stood at a page start in the
// same state before the same blocks, its pages and marks from there on
// finish the run (moved by the pages gained or lost) and true is answered.
bool rejoin_earlier(EarlierRun& earlier, size_t j, const PaginatorState& state, std::vector<PaginatedPage>& out,
                    std::vector<PaginationMark>* marks) {
  if (j < earlier.suffix_from) return false;
  const auto old_block = static_cast<std::ptrdiff_t>(j) - earlier.shift;
  auto& old_marks = earlier.marks;
  while (earlier.next_mark < old_marks.size() &&
         static_cast<std::ptrdiff_t>(old_marks[earlier.next_mark].block) < old_block) {
    ++earlier.next_mark;
  }
  if (earlier.next_mark == old_marks.size()) return false;
  const PaginationMark& then = old_marks[earlier.next_mark];
  if (static_cast<std::ptrdiff_t>(then.block) != old_block) return false;
  if (!same_standing(state, then.state, earlier.position_matters)) return false;
  assert(then.pages >= earlier.first_page);
  const auto page_shift = static_cast<std::ptrdiff_t>(out.size()) - static_cast<std::ptrdiff_t>(then.pages);
  const auto position_shift =
      static_cast<std::ptrdiff_t>(state.position) - static_cast<std::ptrdiff_t>(then.state.position);
  for (size_t i = then.pages - earlier.first_page; i < earlier.pages.size(); ++i) {
    out.push_back(std::move(earlier.pages[i]));
  }
  if (marks) {
    for (size_t m = earlier.next_mark + 1; m < old_marks.size(); ++m) {
      PaginationMark mark = std::move(old_marks[m]);
      mark.block = static_cast<size_t>(static_cast<std::ptrdiff_t>(mark.block) + earlier.shift);
      mark.pages = static_cast<size_t>(static_cast<std::ptrdiff_t>(mark.pages) + page_shift);
      mark.state.position = static_cast<size_t>(static_cast<std::ptrdiff_t>(mark.state.position) + position_shift);
      marks->push_back(std::move(mark));
    }
  }
  return true;
}

// Lays blocks[start..] out from `state`, into `out`; with `marks`, the state
// is noted at the first block start of each position; with `earlier`, the
// run ends where it rejoins the earlier one.
void paginate_blocks_from(size_t start, PaginatorState state, const std::vector<PageBlock>& blocks,
                          const PaginationRule& rule, std::vector<PaginatedPage>& out,
                          std::vector<PaginationMark>* marks, EarlierRun* earlier) {
  for (size_t j = start; j < blocks.size(); ++j) {
    if (marks && (marks->empty() || marks->back().state.position != state.position)) {
      marks->push_back(PaginationMark{j, out.size(), state});
    }
    if (earlier && rejoin_earlier(*earlier, j, state, out, marks)) return;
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
                             [](const PaginationMark& mark, size_t p) { return mark.state.position < p; });
  PaginatedPages pages;
  pages.prefix_pages = &memo.base.pages;
  if (at == marks.end() || at->state.position != ending) {
    pages.prefix = memo.base.pages.size();
    return pages;
  }
  pages.prefix = at->pages;
  paginate_blocks_from(at->block, at->state, blocks, rule, pages.tail, nullptr, nullptr);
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
  const RichpostPageCapacity cap = capacity_at(state.position, rule);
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
  state.position = out.size();
}

void paginate_run(PaginationRun& run, const std::vector<PageBlock>& blocks, const PaginationRule& rule) {
  run.pages.clear();
  run.marks.clear();
  paginate_blocks_from(0, PaginatorState(), blocks, rule, run.pages, &run.marks, nullptr);
}

void paginate_run_again(PaginationRun& run, const std::vector<PageBlock>& earlier_blocks,
                        const std::vector<PageBlock>& blocks, const PaginationRule& rule) {
  if (run.marks.empty()) {
    paginate_run(run, blocks, rule);
    return;
  }
  // Every state noted at or before the first changed block followed from
  // blocks that did not change.
  const size_t common = std::min(blocks.size(), earlier_blocks.size());
  size_t changed = 0;
  while (changed < common && same_block(blocks[changed], earlier_blocks[changed])) ++changed;
  size_t suffix = 0;
  while (suffix < common - changed &&
         same_block(blocks[blocks.size() - 1 - suffix], earlier_blocks[earlier_blocks.size() - 1 - suffix])) {
    ++suffix;
  }
  const size_t from_mark = mark_at_or_before(run.marks, changed);
  const PaginationMark resume = run.marks[from_mark];

  EarlierRun earlier;
  earlier.first_page = resume.pages;
  earlier.pages.assign(std::make_move_iterator(run.pages.begin() + static_cast<std::ptrdiff_t>(resume.pages)),
                       std::make_move_iterator(run.pages.end()));
  earlier.marks.assign(std::make_move_iterator(run.marks.begin() + static_cast<std::ptrdiff_t>(from_mark) + 1),
                       std::make_move_iterator(run.marks.end()));
  earlier.suffix_from = blocks.size() - suffix;
  earlier.shift = static_cast<std::ptrdiff_t>(blocks.size()) - static_cast<std::ptrdiff_t>(earlier_blocks.size());
  earlier.position_matters = rule.estimate >= 2;
  run.pages.resize(resume.pages);
  run.marks.resize(from_mark + 1);
  paginate_blocks_from(resume.block, resume.state, blocks, rule, run.pages, &run.marks, &earlier);
}

PaginatedPages paginate_blocks_resuming(const std::vector<PageBlock>& blocks, double font_scale,
                                        double line_height_scale, bool single_page_is_body,
                                        RichpostPaginationMemo& memo) {
  const bool same_rule = memo.filled && memo.font_scale == font_scale && memo.line_height_scale == line_height_scale &&
                         memo.single_page_is_body == single_page_is_body;
  if (!same_rule || memo.single.marks.empty() || memo.base.marks.empty()) {
    memo = RichpostPaginationMemo();
  }
  PaginationRule rule{font_scale, line_height_scale, single_page_is_body, 1};
  paginate_run_again(memo.single, memo.blocks, blocks, rule);
  rule.estimate = kNoEndingPage;
  paginate_run_again(memo.base, memo.blocks, blocks, rule);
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

void give_back_proposed_pages(RichpostPaginationMemo& memo, Json& proposal) {
  memo.proposed_given_back = false;
  if (!proposal.is_object()) return;
  auto pages = proposal.find("pages");
  if (pages == proposal.end() || !pages->is_array() || pages->size() != memo.proposed.size()) return;
  for (size_t i = 0; i < pages->size(); ++i) memo.proposed[i].value = std::move((*pages)[i]);
  memo.proposed_given_back = true;
}

}  // namespace zarvo
