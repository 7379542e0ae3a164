// A layout that resumes from the first changed block gives the plan a whole
// layout of the same blocks gives, and the pages of the passes laid out
// each from the first block: edits that add or remove pages, touch the
// last page, move a heading over a page boundary, add or remove page breaks,
// cut long paragraphs, and long random series of them, with the default
// theme (a single page is a body page) and one with a cover background.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "manuscripts/richpost_pages/richpost_paginate.h"
#include "manuscripts/richpost_pages/richpost_paginator.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {
namespace {

PageBlock make_block(std::string id, std::string type, std::string text, std::optional<uint8_t> level = std::nullopt) {
  PageBlock b;
  b.id = std::move(id);
  b.type = std::move(type);
  b.text = std::move(text);
  b.level = level;
  return b;
}

std::string sentence(int i, int repeat = 1) {
  std::string text;
  for (int k = 0; k < repeat; ++k) {
    text += "Line " + std::to_string(i) + ": we walked along the river, 走过桥，看见远处的山。";
  }
  return text;
}

// Paragraphs with a heading every `section` of them.
std::vector<PageBlock> post_blocks(int paragraphs, int section = 9) {
  std::vector<PageBlock> blocks{make_block("h_t", "heading", "A long walk", 1)};
  for (int i = 0; i < paragraphs; ++i) {
    if (i % section == 0)
      blocks.push_back(make_block("h_" + std::to_string(i), "heading", "Part " + std::to_string(i), 2));
    blocks.push_back(make_block("p_" + std::to_string(i), "paragraph", sentence(i, 1 + i % 3)));
  }
  return blocks;
}

// The layout as the passes define it, each laid out from the first block:
// a first count with the single-page room, then up to four passes with the
// count the one before found, page breaks starting groups.
std::vector<PaginatedPage> reference_pages(const std::vector<PageBlock>& blocks, const RichpostThemeSpec& theme) {
  std::vector<std::vector<PageBlock>> groups(1);
  for (const PageBlock& block : blocks) {
    if (block.type != "page-break") {
      groups.back().push_back(block);
    } else if (!groups.back().empty()) {
      groups.emplace_back();
    }
  }
  auto all = [&](size_t estimate) {
    std::vector<PaginatedPage> pages;
    const PaginationRule rule{1, 1, richpost_single_page_is_body(theme), estimate};
    for (const auto& group : groups) {
      if (group.empty()) continue;
      PaginatorState state;
      state.position = pages.size();
      for (const PageBlock& block : group) paginate_group_block(block, rule, state, pages);
      finish_group(state, pages);
    }
    return pages;
  };
  size_t estimate = std::max<size_t>(1, all(1).size());
  std::vector<PaginatedPage> pages;
  for (int pass = 0; pass < 4; ++pass) {
    pages = all(estimate);
    if (std::max<size_t>(1, pages.size()) == estimate) break;
    estimate = std::max<size_t>(1, pages.size());
  }
  return pages;
}

// The pages a resumed layout gives, against the reference.
void expect_reference_pages(const std::vector<PageBlock>& blocks, const RichpostThemeSpec& theme,
                            RichpostPaginationMemo& memo) {
  const PaginatedPages pages = paginate_blocks_resuming(blocks, 1, 1, richpost_single_page_is_body(theme), memo);
  const std::vector<PaginatedPage> reference = reference_pages(blocks, theme);
  ASSERT_EQ(pages.size(), reference.size());
  for (size_t i = 0; i < reference.size(); ++i) EXPECT_TRUE(pages[i] == reference[i]) << "page " << i;
}

Json plan_without_stamp(Json plan) {
  plan.erase("generatedAt");
  return plan;
}

Json whole_plan(const std::vector<PageBlock>& blocks, const RichpostThemeSpec& theme, double f = 1, double s = 1) {
  return plan_without_stamp(paginate_page_blocks("T", blocks, "cover", {"img1", "img2"}, "m", f, s, theme));
}

Json resumed_plan(const std::vector<PageBlock>& blocks, const RichpostThemeSpec& theme, RichpostPaginationMemo& memo,
                  double f = 1, double s = 1) {
  return plan_without_stamp(paginate_page_blocks("T", blocks, "cover", {"img1", "img2"}, "m", f, s, theme, memo));
}

std::vector<RichpostThemeSpec> themes() {
  RichpostThemeSpec with_background = default_richpost_theme();
  with_background.cover_background_path = "themes/x/bg.png";
  return {default_richpost_theme(), with_background};
}

size_t index_of(const std::vector<PageBlock>& blocks, const std::string& id) {
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].id == id) return i;
  ADD_FAILURE() << "no block " << id;
  return 0;
}

// The page whose plan entry names the block.
size_t page_of(const Json& plan, const std::string& id) {
  for (size_t i = 0; i < plan["pages"].size(); ++i)
    for (const Json& named : plan["pages"][i]["blockIds"])
      if (named == id) return i;
  ADD_FAILURE() << "no page names " << id;
  return 0;
}

struct Edit {
  const char* name;
  // Changes the blocks; the plan before is there to aim at a page.
  void (*apply)(std::vector<PageBlock>& blocks, const Json& plan_before);
  // -1: fewer pages after it, 1: more, 0: either.
  int page_count_moves;
};

void set_text(std::vector<PageBlock>& blocks, const std::string& id, std::string text) {
  blocks[index_of(blocks, id)].text = std::move(text);
}

const Edit kEdits[] = {
    {"a word near the start", [](auto& b, const Json&) { set_text(b, "p_2", sentence(2) + " and a word"); }, 0},
    {"a page added near the end",
     [](auto& b, const Json&) {
       b.insert(b.begin() + static_cast<long>(index_of(b, "p_110")), make_block("p_new", "paragraph", sentence(7, 30)));
     },
     1},
    {"a page removed in the middle",
     [](auto& b, const Json&) {
       b.erase(b.begin() + static_cast<long>(index_of(b, "p_50")), b.begin() + static_cast<long>(index_of(b, "p_60")));
     },
     -1},
    {"the last page grows", [](auto& b, const Json&) { b.back().text = sentence(1, 12); }, 1},
    {"the last page shrinks", [](auto& b, const Json&) { b.back().text = "end"; }, 0},
    {"the last block goes", [](auto& b, const Json&) { b.pop_back(); }, 0},
    {"a heading moved over a page boundary",
     [](auto& b, const Json& plan) {
       // The heading of part 63 goes after the first paragraph of the page
       // after its own.
       const size_t from = index_of(b, "h_63");
       PageBlock heading = b[from];
       b.erase(b.begin() + static_cast<long>(from));
       const size_t next_page = page_of(plan, "h_63") + 1;
       const std::string target = plan["pages"][next_page]["blockIds"].back().get<std::string>();
       b.insert(b.begin() + static_cast<long>(index_of(b, target)), heading);
     },
     0},
    {"a page break before the last section",
     [](auto& b, const Json&) {
       b.insert(b.begin() + static_cast<long>(index_of(b, "h_117")), make_block("x_1", "page-break", ""));
     },
     0},
    {"the first page's blocks removed",
     [](auto& b, const Json& plan) {
       // What was the second page now starts on the cover, which has less room.
       const std::string first_kept = plan["pages"][1]["blockIds"][0].get<std::string>();
       b.erase(b.begin(), b.begin() + static_cast<long>(index_of(b, first_kept)));
     },
     0},
    {"every block after the first page goes", [](auto& b, const Json&) { b.resize(4); }, -1},
};

TEST(RichpostPaginator, EditsLayOutAsAWholeLayoutDoes) {
  for (const RichpostThemeSpec& theme : themes()) {
    for (const Edit& edit : kEdits) {
      SCOPED_TRACE(edit.name);
      std::vector<PageBlock> blocks = post_blocks(120);
      RichpostPaginationMemo memo;
      const Json before = resumed_plan(blocks, theme, memo);
      ASSERT_EQ(before, whole_plan(blocks, theme));
      edit.apply(blocks, before);
      const Json after = resumed_plan(blocks, theme, memo);
      ASSERT_EQ(after, whole_plan(blocks, theme));
      RichpostPaginationMemo pages_memo;
      expect_reference_pages(post_blocks(120), theme, pages_memo);
      expect_reference_pages(blocks, theme, pages_memo);
      const size_t count_before = before["pages"].size();
      const size_t count_after = after["pages"].size();
      if (edit.page_count_moves > 0) {
        EXPECT_GT(count_after, count_before);
      }
      if (edit.page_count_moves < 0) {
        EXPECT_LT(count_after, count_before);
      }
      // Saved again unchanged, and again after the edit is undone.
      EXPECT_EQ(resumed_plan(blocks, theme, memo), after);
      const std::vector<PageBlock> original = post_blocks(120);
      EXPECT_EQ(resumed_plan(original, theme, memo), before);
    }
  }
}

TEST(RichpostPaginator, AMovedHeadingCrossesAPageBoundary) {
  std::vector<PageBlock> blocks = post_blocks(120);
  const Json before = whole_plan(blocks, default_richpost_theme());
  const size_t page_before = page_of(before, "h_63");
  kEdits[6].apply(blocks, before);
  const Json after = whole_plan(blocks, default_richpost_theme());
  EXPECT_GT(page_of(after, "h_63"), page_before);
}

// One-line paragraphs: seven fill the cover, ten a body page. Without the
// cover's, the second page's first paragraphs open the cover, which holds
// fewer of them than that page did.
TEST(RichpostPaginator, TheNextPageMovedOntoTheCover) {
  std::vector<PageBlock> blocks;
  for (int i = 0; i < 60; ++i) blocks.push_back(make_block("p_" + std::to_string(i), "paragraph", "line"));
  RichpostPaginationMemo memo;
  const Json before = resumed_plan(blocks, default_richpost_theme(), memo);
  ASSERT_EQ(before["pages"][0]["blockIds"].size(), 7u);
  ASSERT_EQ(before["pages"][1]["blockIds"].size(), 10u);
  blocks.erase(blocks.begin(), blocks.begin() + 7);
  const Json after = resumed_plan(blocks, default_richpost_theme(), memo);
  EXPECT_EQ(after, whole_plan(blocks, default_richpost_theme()));
  EXPECT_EQ(after["pages"][0]["blockIds"].size(), 7u);
}

// Small posts go between one page (the single-page room), two and more,
// and the memo follows a change of typography or of theme.
TEST(RichpostPaginator, FewPagesAndChangedRules) {
  const RichpostThemeSpec theme = themes()[1];
  RichpostPaginationMemo memo;
  std::vector<PageBlock> blocks;
  for (int n : {0, 1, 3, 8, 14, 30, 14, 8, 3, 1, 0, 9}) {
    SCOPED_TRACE(n);
    blocks = post_blocks(n);
    EXPECT_EQ(resumed_plan(blocks, theme, memo), whole_plan(blocks, theme));
    EXPECT_EQ(resumed_plan(blocks, default_richpost_theme(), memo), whole_plan(blocks, default_richpost_theme()));
    RichpostPaginationMemo pages_memo;
    expect_reference_pages(blocks, theme, pages_memo);
  }
  blocks = post_blocks(60);
  EXPECT_EQ(resumed_plan(blocks, theme, memo), whole_plan(blocks, theme));
  EXPECT_EQ(resumed_plan(blocks, theme, memo, 1.2, 1), whole_plan(blocks, theme, 1.2, 1));
  EXPECT_EQ(resumed_plan(blocks, theme, memo, 1.2, 1.3), whole_plan(blocks, theme, 1.2, 1.3));
  blocks.back().text += " more";
  EXPECT_EQ(resumed_plan(blocks, theme, memo, 1.2, 1.3), whole_plan(blocks, theme, 1.2, 1.3));
}

// Random edits one after another, each laid out from the memo the one
// before left, each compared with a whole layout.
TEST(RichpostPaginator, RandomEditSeries) {
  for (const RichpostThemeSpec& theme : themes()) {
    std::mt19937 random(20261228);
    std::vector<PageBlock> blocks = post_blocks(80, 7);
    RichpostPaginationMemo memo;
    RichpostPaginationMemo pages_memo;
    int fresh = 0;
    for (int step = 0; step < 150; ++step) {
      SCOPED_TRACE(step);
      const size_t at = blocks.empty() ? 0 : random() % blocks.size();
      const std::string id = "n_" + std::to_string(fresh++);
      switch (random() % 8) {
        case 0:  // a paragraph longer or shorter
          if (!blocks.empty()) blocks[at].text = sentence(step, static_cast<int>(random() % 4));
          break;
        case 1:  // a long paragraph, cut over pages
          blocks.insert(blocks.begin() + static_cast<long>(at),
                        make_block(id, "paragraph", sentence(step, 8 + static_cast<int>(random() % 20))));
          break;
        case 2:  // a short paragraph
          blocks.insert(blocks.begin() + static_cast<long>(at), make_block(id, "paragraph", "short " + id));
          break;
        case 3:  // a heading
          blocks.insert(blocks.begin() + static_cast<long>(at),
                        make_block(id, "heading", "Heading " + id, static_cast<uint8_t>(1 + random() % 3)));
          break;
        case 4:  // a page break
          blocks.insert(blocks.begin() + static_cast<long>(at), make_block(id, "page-break", ""));
          break;
        case 5: {  // a run of blocks removed
          const size_t end = std::min(blocks.size(), at + 1 + random() % 12);
          blocks.erase(blocks.begin() + static_cast<long>(at), blocks.begin() + static_cast<long>(end));
          break;
        }
        case 6:  // a block moved a little later
          if (at + 1 < blocks.size()) {
            const size_t to = std::min(blocks.size() - 1, at + 1 + random() % 6);
            PageBlock moved = blocks[at];
            blocks.erase(blocks.begin() + static_cast<long>(at));
            blocks.insert(blocks.begin() + static_cast<long>(to), moved);
          }
          break;
        default:  // saved again unchanged
          break;
      }
      if (blocks.size() < 20) {
        for (int i = 0; i < 30; ++i)
          blocks.push_back(make_block(id + "_" + std::to_string(i), "paragraph", sentence(i)));
      }
      ASSERT_EQ(resumed_plan(blocks, theme, memo), whole_plan(blocks, theme));
      if (step % 10 == 0) expect_reference_pages(blocks, theme, pages_memo);
    }
  }
}

}  // namespace
}  // namespace zarvo
