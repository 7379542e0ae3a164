#include "commands/manuscripts/richpost/richpost_paginate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "commands/manuscripts/richpost/richpost_measure.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

constexpr double kPageHeight = kRichpostPageWidth * 4.0 / 3.0;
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

}  // namespace

RichpostPageCapacity page_capacity(std::string_view role) {
  if (role == "cover") return {0.58 * kPageHeight, 0.76};
  if (role == "ending") return {0.48 * kPageHeight, 0.76};
  return {0.78 * kPageHeight, 0.84};
}

Json page_fragment_value(std::string_view block_id, std::string_view type, std::optional<uint8_t> level,
                         std::string_view text, bool continued_from_previous, bool continues_to_next) {
  return Json{{"sourceBlockId", block_id},
              {"kind", type},
              {"level", level ? Json(static_cast<int>(*level)) : Json()},
              {"text", text},
              {"continuedFromPrevious", continued_from_previous},
              {"continuesToNext", continues_to_next}};
}

Json zone_value(const std::vector<std::string>& block_ids, const std::vector<std::string>& asset_ids,
                const std::vector<Json>& fragments) {
  Json zone = Json::object();
  if (!block_ids.empty()) zone["blockIds"] = block_ids;
  if (!asset_ids.empty()) zone["assetIds"] = asset_ids;
  if (!fragments.empty()) zone["fragments"] = fragments;
  return zone;
}

Json build_page_zones(const std::map<std::string, PageBlock>& blocks, std::string_view role, std::string_view page_template,
                      const std::vector<std::string>& block_ids, const std::vector<std::string>& asset_ids) {
  std::vector<std::string> title;
  std::vector<std::string> body;
  for (const std::string& id : block_ids) {
    auto it = blocks.find(id);
    bool heading = it != blocks.end() && it->second.type == "heading";
    if (body.empty() && heading) {
      title.push_back(id);
    } else {
      body.push_back(id);
    }
  }
  if (role == "cover" && title.empty() && !body.empty()) {
    title.push_back(body.front());
    body.erase(body.begin());
  }
  Json zones = Json::object();
  if (!title.empty()) zones["title"] = zone_value(title, {}, {});
  if (!body.empty()) zones["body"] = zone_value(body, {}, {});
  if (!asset_ids.empty()) {
    if (role == "cover" || role == "ending") {
      zones["background"] = zone_value({}, asset_ids, {});
    } else if (trim_text(page_template) == "image-focus") {
      zones["background"] = zone_value({}, {asset_ids.front()}, {});
      if (asset_ids.size() > 1) zones["media"] = zone_value({}, {asset_ids.begin() + 1, asset_ids.end()}, {});
    } else {
      zones["media"] = zone_value({}, asset_ids, {});
    }
  }
  return zones;
}

std::string richpost_page_id(size_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "page-%03zu", index + 1);
  return buf;
}

void assign_page_ids(Json& pages) {
  for (size_t i = 0; i < pages.size(); ++i) pages[i]["id"] = richpost_page_id(i);
}

bool richpost_single_page_is_body(const RichpostThemeSpec& theme) {
  return is_blank(theme.cover_background_path) && theme.cover_frame == RichpostZoneFrame{0.12, 0.18, 0.76, 0.58};
}

std::vector<PaginatedPage> paginate_block_group(const std::vector<PageBlock>& blocks, double f, double s,
                                                const RichpostThemeSpec& theme, size_t first_position,
                                                size_t estimate) {
  const double lh = richpost_body_line_height(f, s);
  const double reserve = 0.85 * lh + 7;
  const double split_threshold = 3 * lh;
  const double keep_with_next = 1.35 * lh;
  std::vector<PaginatedPage> pages;
  PaginatedPage cur;
  auto capacity_here = [&] {
    size_t p = first_position + pages.size();
    if (estimate >= 2) return page_capacity(p == 0 ? "cover" : p == estimate - 1 ? "ending" : "body");
    return page_capacity(richpost_single_page_is_body(theme) ? "body" : "cover");
  };
  // The headings that close the page so far (as body fragments), with their
  // heights: a heading never ends a page, they open the next one instead.
  struct ClosingHeading {
    std::string block_id;
    double height = 0;
  };
  std::vector<ClosingHeading> closing;
  auto finish = [&] {
    std::vector<ClosingHeading> carried;
    if (!closing.empty() && cur.fragments.size() > closing.size()) {
      carried = std::move(closing);
      for (const ClosingHeading& heading : carried) {
        cur.fragments.pop_back();
        cur.body_height -= kGap + heading.height;
      }
    }
    closing.clear();
    pages.push_back(std::move(cur));
    cur = PaginatedPage();
    for (const ClosingHeading& heading : carried) {
      cur.title_height += (cur.title_block_ids.empty() ? 0 : kGap) + heading.height;
      cur.title_block_ids.push_back(heading.block_id);
    }
  };
  for (const PageBlock& block : blocks) {
    RichpostPageCapacity cap = capacity_here();
    const double n = std::max(6 * lh, cap.height - reserve);
    auto height_of = [&](std::string_view text) {
      return measure_block_height(block.type, block.level, text, f, s, cap.width_fraction);
    };
    auto fragment = [&](std::string_view text, bool from_previous, bool to_next) {
      cur.fragments.push_back(page_fragment_value(block.id, block.type, block.level, text, from_previous, to_next));
      if (block.type != "heading") closing.clear();
    };
    if (block.type == "heading") {
      double x = height_of(block.text);
      if (!cur.has_content()) {
        cur.title_block_ids.push_back(block.id);
        cur.title_height = x;
      } else if ((cur.title_block_ids.empty() ? 0 : kGap) + cur.title_height + cur.body_height + x > n ||
                 x + keep_with_next > n - (cur.title_height + cur.body_height)) {
        finish();
        cur.title_height += (cur.title_block_ids.empty() ? 0 : kGap) + x;
        cur.title_block_ids.push_back(block.id);
      } else if (cur.fragments.empty()) {
        cur.title_height += (cur.title_block_ids.empty() ? 0 : kGap) + x;
        cur.title_block_ids.push_back(block.id);
      } else {
        fragment(block.text, false, false);
        cur.body_height += kGap + x;
        closing.push_back({block.id, x});
      }
      continue;
    }
    double g = cur.has_content() ? kGap : 0;
    double h = height_of(block.text);
    if (n >= cur.title_height + cur.body_height + g + h) {
      fragment(block.text, false, false);
      cur.body_height += g + h;
      continue;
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
        finish();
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
        finish();
        rest = std::move(tail);
        continued = true;
        continue;
      }
      if (!cur.has_content()) {
        cur.whole_block_ids.push_back(block.id);
        cur.body_height += h;
        break;
      }
      finish();
    }
  }
  if (cur.has_content()) finish();
  if (pages.empty()) pages.emplace_back();
  return pages;
}

Json richpost_plan_value(std::string_view title, std::string_view source, Json pages) {
  const size_t count = pages.size();
  return Json{{"version", 1},
              {"title", title},
              {"generatedAt", std::max<int64_t>(0, now_millis())},
              {"source", source},
              {"pageCount", count},
              {"pages", std::move(pages)}};
}

Json paginate_page_blocks(std::string_view title, const std::vector<PageBlock>& blocks,
                          const std::optional<std::string>& cover_asset_id, const std::vector<std::string>& image_asset_ids,
                          std::string_view source, double f, double s, const RichpostThemeSpec& theme) {
  std::vector<std::vector<PageBlock>> groups(1);
  for (const PageBlock& block : blocks) {
    if (block.type == "page-break") {
      if (!groups.back().empty()) groups.emplace_back();
    } else {
      groups.back().push_back(block);
    }
  }
  if (groups.back().empty()) groups.pop_back();
  std::vector<std::string> assets;
  if (cover_asset_id) assets.push_back(*cover_asset_id);
  assets.insert(assets.end(), image_asset_ids.begin(), image_asset_ids.end());

  auto paginate_all = [&](size_t estimate, bool from_start) {
    std::vector<PaginatedPage> kept;
    for (const auto& group : groups) {
      for (PaginatedPage& page : paginate_block_group(group, f, s, theme, from_start ? 0 : kept.size(), estimate)) {
        if (page.has_content()) kept.push_back(std::move(page));
      }
    }
    return kept;
  };
  size_t estimate = std::max<size_t>(1, paginate_all(1, true).size());
  std::vector<PaginatedPage> pages;
  for (int pass = 0; pass < 4; ++pass) {
    pages = paginate_all(estimate, false);
    size_t total = std::max<size_t>(1, pages.size());
    if (total == estimate) break;
    estimate = total;
  }

  Json page_values = Json::array();
  const size_t count = pages.size();
  for (size_t i = 0; i < count; ++i) {
    const PaginatedPage& page = pages[i];
    std::string master = count >= 2 ? (i == 0 ? "cover" : i == count - 1 ? "ending" : "body")
                                    : (richpost_single_page_is_body(theme) ? "body" : "cover");
    std::vector<std::string> ids;
    std::set<std::string> seen;
    auto add = [&](const std::string& id) {
      if (seen.insert(id).second) ids.push_back(id);
    };
    for (const auto& id : page.title_block_ids) add(id);
    for (const auto& id : page.whole_block_ids) add(id);
    for (const Json& fragment : page.fragments) add(fragment["sourceBlockId"].get<std::string>());
    std::vector<std::string> page_assets;
    if (i < assets.size()) page_assets.push_back(assets[i]);
    Json zones = Json::object();
    if (!page.title_block_ids.empty()) zones["title"] = zone_value(page.title_block_ids, {}, {});
    if (!page.fragments.empty()) {
      zones["body"] = zone_value({}, {}, page.fragments);
    } else if (!page.whole_block_ids.empty()) {
      zones["body"] = zone_value(page.whole_block_ids, {}, {});
    }
    if (!page_assets.empty()) zones["media"] = zone_value({}, page_assets, {});
    page_values.push_back(Json{{"master", master},
                               {"template", "text-stack"},
                               {"blockIds", ids},
                               {"assetIds", page_assets},
                               {"zones", zones},
                               {"styleOverrides", Json::object()}});
  }
  if (page_values.empty()) {
    std::vector<std::string> page_assets;
    if (!assets.empty()) page_assets.push_back(assets.front());
    page_values.push_back(Json{{"master", "body"},
                               {"template", "text-stack"},
                               {"blockIds", Json::array()},
                               {"assetIds", page_assets},
                               {"zones", build_page_zones({}, "body", "text-stack", {}, page_assets)},
                               {"styleOverrides", Json::object()}});
  }
  assign_page_ids(page_values);
  return richpost_plan_value(title, source, std::move(page_values));
}

}  // namespace zarvo
