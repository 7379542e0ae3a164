#include "manuscripts/richpost_pages/richpost_paginate.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "manuscripts/richpost_pages/richpost_measure.h"
#include "manuscripts/richpost_pages/richpost_paginator.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

constexpr double kPageHeight = kRichpostPageWidth * 4.0 / 3.0;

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

Json build_page_zones(const PageBlockIndex& blocks, std::string_view role, std::string_view page_template,
                      const std::vector<std::string>& block_ids, const std::vector<std::string>& asset_ids) {
  std::vector<std::string> title;
  std::vector<std::string> body;
  for (const std::string& id : block_ids) {
    auto it = blocks.find(id);
    bool heading = it != blocks.end() && it->second->type == "heading";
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

namespace {

// Whether `text` is richpost_page_id(index), without writing the id out.
bool is_page_id(std::string_view text, size_t index) {
  if (!text.starts_with("page-")) return false;
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, index + 1);
  const std::string_view number(digits, static_cast<size_t>(written.ptr - digits));
  const std::string_view rest = text.substr(5);
  const size_t zeros = number.size() < 3 ? 3 - number.size() : 0;
  if (rest.size() != zeros + number.size()) return false;
  for (size_t k = 0; k < zeros; ++k)
    if (rest[k] != '0') return false;
  return rest.substr(zeros) == number;
}

}  // namespace

void assign_page_ids(Json& pages) {
  for (size_t i = 0; i < pages.size(); ++i) {
    Json& page = pages[i];
    // A page that has its id already keeps it as it is.
    if (page.is_object()) {
      auto found = page.find("id");
      if (found != page.end() && found->is_string() && is_page_id(found->get_ref<const std::string&>(), i)) continue;
    }
    page["id"] = richpost_page_id(i);
  }
}

bool richpost_single_page_is_body(const RichpostThemeSpec& theme) {
  return is_blank(theme.cover_background_path) && theme.cover_frame == RichpostZoneFrame{0.12, 0.18, 0.76, 0.58};
}

Json richpost_plan_value(std::string_view title, std::string_view source, Json pages) {
  const size_t count = pages.size();
  return Json{{"version", 1},     {"title", title},     {"generatedAt", std::max<int64_t>(0, now_millis())},
              {"source", source}, {"pageCount", count}, {"pages", std::move(pages)}};
}

Json paginate_page_blocks(std::string_view title, const std::vector<PageBlock>& blocks,
                          const std::optional<std::string>& cover_asset_id,
                          const std::vector<std::string>& image_asset_ids, std::string_view source, double f, double s,
                          const RichpostThemeSpec& theme) {
  RichpostPaginationMemo memo;
  return paginate_page_blocks(title, blocks, cover_asset_id, image_asset_ids, source, f, s, theme, memo);
}

Json paginate_page_blocks(std::string_view title, const std::vector<PageBlock>& blocks,
                          const std::optional<std::string>& cover_asset_id,
                          const std::vector<std::string>& image_asset_ids, std::string_view source, double f, double s,
                          const RichpostThemeSpec& theme, RichpostPaginationMemo& memo) {
  std::vector<std::string> assets;
  if (cover_asset_id) assets.push_back(*cover_asset_id);
  assets.insert(assets.end(), image_asset_ids.begin(), image_asset_ids.end());
  const PaginatedPages pages = paginate_blocks_resuming(blocks, f, s, richpost_single_page_is_body(theme), memo);
  std::vector<ProposedPageValue> before;
  const bool given_back = memo.proposed_given_back;
  if (given_back) before = std::move(memo.proposed);
  memo.proposed.clear();
  memo.proposed_given_back = false;
  static std::atomic<uint64_t> proposals{0};
  memo.origin.made_from = given_back ? memo.origin.made : 0;
  memo.origin.made = ++proposals;
  memo.origin.same.clear();

  Json page_values = Json::array();
  const size_t count = pages.size();
  for (size_t i = 0; i < count; ++i) {
    const PaginatedPage& page = pages[i];
    std::string master = count >= 2 ? (i == 0           ? "cover"
                                       : i == count - 1 ? "ending"
                                                        : "body")
                                    : (richpost_single_page_is_body(theme) ? "body" : "cover");
    std::vector<std::string> page_assets;
    if (i < assets.size()) page_assets.push_back(assets[i]);
    if (i < before.size() && before[i].master == master && before[i].assets == page_assets && before[i].page == page) {
      page_values.push_back(std::move(before[i].value));
      memo.proposed.push_back(std::move(before[i]));
      memo.origin.same.push_back(true);
      continue;
    }
    memo.proposed.push_back(ProposedPageValue{page, master, page_assets, Json()});
    memo.origin.same.push_back(false);
    std::vector<std::string> ids;
    std::set<std::string> seen;
    auto add = [&](const std::string& id) {
      if (seen.insert(id).second) ids.push_back(id);
    };
    for (const auto& id : page.title_block_ids) add(id);
    for (const auto& id : page.whole_block_ids) add(id);
    for (const PageFragment& fragment : page.fragments) add(fragment.block_id);
    Json zones = Json::object();
    if (!page.title_block_ids.empty()) zones["title"] = zone_value(page.title_block_ids, {}, {});
    if (!page.fragments.empty()) {
      std::vector<Json> fragments;
      fragments.reserve(page.fragments.size());
      for (const PageFragment& f : page.fragments) {
        fragments.push_back(
            page_fragment_value(f.block_id, f.type, f.level, f.text, f.continued_from_previous, f.continues_to_next));
      }
      zones["body"] = zone_value({}, {}, fragments);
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
    memo.proposed.clear();
    memo.origin.same.assign(1, false);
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
