#include "manuscripts/richpost_pages/richpost_page_plan.h"

#include <algorithm>

#include "manuscripts/richpost_pages/richpost_block_html.h"
#include "manuscripts/richpost_pages/richpost_paginate.h"
#include "manuscripts/richpost_pages/richpost_vocabulary.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "manuscripts/richpost_css_vars.h"
#include "manuscripts/richpost_slug.h"

namespace zarvo {

namespace {

constexpr const char* kBlockZoneOrder[] = {"title", "body", "media", "footer", "background", "overlay", "decoration"};
constexpr const char* kAssetZoneOrder[] = {"background", "media", "footer", "overlay", "decoration", "title", "body"};

// The trimmed strings of `value` (an array) that `keep` admits, in order.
template <typename Keep>
std::vector<std::string> trimmed_strings(const Json& value, Keep keep) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Json& item : value) {
    if (!item.is_string()) continue;
    std::string id = trim_text(item.get<std::string>());
    if (keep(id)) out.push_back(std::move(id));
  }
  return out;
}

}  // namespace

void give_back_plan_pages(RichpostPlanMemo& memo, Json& plan) {
  memo.given_back = false;
  Json* pages = plan.is_object() ? &plan["pages"] : nullptr;
  if (pages == nullptr || !pages->is_array() || pages->size() != memo.stored_from.size()) return;
  for (size_t i = 0; i < pages->size(); ++i) {
    const size_t from = memo.stored_from[i];
    if (from == kNoMemoPage) continue;
    if (from >= memo.pages.size() || !memo.pages[from].kept) return;
    memo.pages[from].built = std::move((*pages)[i]);
  }
  memo.given_back = true;
}

std::vector<PackageImageAsset> collect_package_assets(const std::optional<PackageImageAsset>& cover,
                                                      const std::vector<PackageImageAsset>& images) {
  std::vector<PackageImageAsset> out;
  if (cover) out.push_back(*cover);
  out.insert(out.end(), images.begin(), images.end());
  return out;
}

std::vector<std::string> zone_asset_ids(const Json& zones) {
  std::vector<std::string> out;
  for (const char* name : kAssetZoneOrder) {
    const Json* zone = find_member(zones, name);
    if (!zone) continue;
    const Json* ids = find_member(*zone, "assetIds");
    if (!ids || !ids->is_array()) continue;
    for (const Json& id : *ids) {
      if (id.is_string()) out.push_back(id.get<std::string>());
    }
  }
  return out;
}

std::optional<Json> read_plan_fragment(const Json& fragment, const PageBlockIndex& blocks, PlacedBlockIds& used) {
  const Json* source = find_member(fragment, "sourceBlockId");
  if (!source || !source->is_string()) return std::nullopt;
  auto found = blocks.find(trim_text(source->get<std::string>()));
  if (found == blocks.end()) return std::nullopt;
  const PageBlock& block = *found->second;
  used.insert(block.id);
  const Json* text = find_member(fragment, "text");
  if (!text || !text->is_string()) return std::nullopt;
  std::string trimmed = trim_text(text->get<std::string>());
  if (trimmed.empty()) return std::nullopt;
  const Json* kind = find_member(fragment, "kind");
  std::string type = kind && kind->is_string() ? kind->get<std::string>() : block.type;
  std::optional<uint8_t> level = block.level;
  const Json* given_level = find_member(fragment, "level");
  if (given_level) {
    if (auto read = fragment_level_value(*given_level)) level = read;
  }
  auto flag = [&](const char* key) {
    const Json* value = find_member(fragment, key);
    return value && value->is_boolean() && value->get<bool>();
  };
  return page_fragment_value(block.id, type, level, trimmed, flag("continuedFromPrevious"), flag("continuesToNext"));
}

Json copy_overflow_page(const Json& page) {
  auto or_default = [&](const char* key, Json fallback) {
    const Json* value = find_member(page, key);
    return value ? *value : fallback;
  };
  return Json{{"master", or_default("master", "body")},
              {"template", or_default("template", "text-stack")},
              {"blockIds", or_default("blockIds", Json::array())},
              {"assetIds", or_default("assetIds", Json::array())},
              {"zones", or_default("zones", Json::object())},
              {"styleOverrides", or_default("styleOverrides", Json::object())}};
}

namespace {

// One proposed page as it is stored, or none when nothing of it stays.
template <typename IsBlock, typename IsAsset>
std::optional<Json> build_plan_page(const Json& page, const PageBlockIndex& block_map, IsBlock is_block,
                                    IsAsset is_asset, PlacedBlockIds& used) {
  // Places a block of the page (one of the blocks: `is_block` admitted it).
  auto place = [&](const std::string& id) {
    auto found = block_map.find(id);
    return found != block_map.end() && used.insert(found->first).second;
  };
  if (!page.is_object()) return std::nullopt;
  const std::string page_template = normalize_page_template_value(member_or(page, "template", nullptr));
  std::string master;
  const Json* given_master = find_member(page, "master");
  if (given_master && given_master->is_string()) master = slugify(given_master->get<std::string>()).value_or("");
  if (master.empty()) master = default_master_for_template(page_template);
  const std::vector<std::string> page_block_ids = trimmed_strings(member_or(page, "blockIds", nullptr), is_block);
  const std::vector<std::string> page_asset_ids = trimmed_strings(member_or(page, "assetIds", nullptr), is_asset);
  const std::string role = page_role(master, page_template);

  Json zones = Json::object();
  const Json* given_zones = find_member(page, "zones");
  if (given_zones && given_zones->is_object()) {
    // nlohmann objects iterate in ascending key order.
    for (auto it = given_zones->begin(); it != given_zones->end(); ++it) {
      std::optional<std::string> name = slugify(it.key());
      if (!name) continue;
      const Json& zone = it.value();
      std::vector<std::string> zone_blocks;
      for (const std::string& id : trimmed_strings(member_or(zone, "blockIds", nullptr), is_block)) {
        if (place(id)) zone_blocks.push_back(id);
      }
      std::vector<std::string> zone_assets = trimmed_strings(member_or(zone, "assetIds", nullptr), is_asset);
      std::vector<Json> fragments;
      const Json* given_fragments = find_member(zone, "fragments");
      if (given_fragments && given_fragments->is_array()) {
        for (const Json& fragment : *given_fragments) {
          if (auto read = read_plan_fragment(fragment, block_map, used)) fragments.push_back(std::move(*read));
        }
      }
      if (zone_blocks.empty() && zone_assets.empty() && fragments.empty()) continue;
      zones[*name] = zone_value(zone_blocks, zone_assets, fragments);
    }
  }
  if (zones.empty()) {
    std::vector<std::string> fresh;
    for (const std::string& id : page_block_ids) {
      if (place(id)) fresh.push_back(id);
    }
    zones = build_page_zones(block_map, role, page_template, fresh, page_asset_ids);
  }

  std::vector<std::string> ids;
  std::set<std::string> seen;
  auto add = [&](const std::string& id) {
    if (seen.insert(id).second) ids.push_back(id);
  };
  for (const char* name : kBlockZoneOrder) {
    const Json* zone = find_member(zones, name);
    if (!zone) continue;
    if (const Json* list = find_member(*zone, "blockIds"); list && list->is_array()) {
      for (const Json& id : *list) {
        if (id.is_string()) add(id.get<std::string>());
      }
    }
    if (const Json* list = find_member(*zone, "fragments"); list && list->is_array()) {
      for (const Json& fragment : *list) {
        const Json* id = find_member(fragment, "sourceBlockId");
        if (id && id->is_string()) add(id->get<std::string>());
      }
    }
  }
  std::vector<std::string> assets = zone_asset_ids(zones);
  if (ids.empty() && assets.empty()) return std::nullopt;
  Json overrides = Json::object();
  merge_css_vars(overrides, member_or(page, "styleOverrides", nullptr));
  return Json{{"master", master}, {"template", page_template},  {"blockIds", ids}, {"assetIds", assets},
              {"zones", zones},   {"styleOverrides", overrides}};
}

// The block ids a proposed page names (its own and its zones' "blockIds",
// its fragments' "sourceBlockId"), trimmed, in the order they stand.
void collect_named_block_ids(const Json& page, std::vector<std::string_view>& out) {
  auto strings = [&](const Json* list) {
    if (list == nullptr || !list->is_array()) return;
    for (const Json& item : *list) {
      if (item.is_string()) out.push_back(trim_view(item.get_ref<const std::string&>()));
    }
  };
  if (!page.is_object()) return;
  strings(find_member(page, "blockIds"));
  const Json* zones = find_member(page, "zones");
  if (zones == nullptr || !zones->is_object()) return;
  for (auto zone = zones->begin(); zone != zones->end(); ++zone) {
    strings(find_member(*zone, "blockIds"));
    const Json* fragments = find_member(*zone, "fragments");
    if (fragments == nullptr || !fragments->is_array()) continue;
    for (const Json& fragment : *fragments) {
      const Json* source = find_member(fragment, "sourceBlockId");
      if (source && source->is_string()) out.push_back(trim_view(source->get_ref<const std::string&>()));
    }
  }
}

// What a page's build reads of the blocks it names, and what its page file
// shows of them: whether each is a block and, when it is, its kind, level
// and text.
bool same_block(const PageBlock& a, const PageBlock& b) {
  return a.id == b.id && a.type == b.type && a.level == b.level && a.text == b.text;
}

bool named_blocks_read_the_same(const std::vector<RichpostNamedBlock>& named, const PageBlockIndex& blocks) {
  for (const RichpostNamedBlock& entry : named) {
    auto found = blocks.find(entry.id);
    if ((found != blocks.end()) != entry.block.has_value()) return false;
    if (entry.block && !same_block(*entry.block, *found->second)) return false;
  }
  return true;
}

// Each id once: a block a page names twice reads the same both times.
std::vector<RichpostNamedBlock> named_blocks(const std::vector<std::string_view>& ids, const PageBlockIndex& blocks) {
  std::vector<RichpostNamedBlock> out;
  out.reserve(ids.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(ids.size());
  for (std::string_view id : ids) {
    if (!seen.insert(id).second) continue;
    RichpostNamedBlock entry{std::string(id), std::nullopt};
    if (auto found = blocks.find(entry.id); found != blocks.end()) entry.block = *found->second;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

Json build_richpost_page_plan(const Json& proposal, std::string_view title, const std::vector<PageBlock>& blocks,
                              const std::optional<PackageImageAsset>& cover,
                              const std::vector<PackageImageAsset>& images, std::string_view source, double font_scale,
                              double line_height_scale, const RichpostThemeSpec& theme, RichpostPlanMemo* memo,
                              const RichpostProposalOrigin* origin, const PageBlockIndex* all_blocks) {
  // The blocks a plan places: all but the page breaks.
  const bool no_breaks =
      std::none_of(blocks.begin(), blocks.end(), [](const PageBlock& block) { return block.type == "page-break"; });
  const PageBlockIndex own = all_blocks && no_breaks ? PageBlockIndex{} : index_page_blocks(blocks, false);
  const PageBlockIndex& block_map = all_blocks && no_breaks ? *all_blocks : own;
  std::set<std::string> asset_ids;
  std::string asset_list;
  for (const PackageImageAsset& asset : collect_package_assets(cover, images)) {
    asset_ids.insert(asset.id);
    asset_list += std::to_string(asset.id.size()) + ":" + asset.id;
  }
  PlacedBlockIds used;
  used.reserve(blocks.size());
  auto is_block = [&](const std::string& id) { return block_map.count(id) > 0; };
  auto is_asset = [&](const std::string& id) { return asset_ids.count(id) > 0; };

  RichpostPlanMemo before;
  if (memo != nullptr) {
    before = std::move(*memo);
    *memo = RichpostPlanMemo{};
    if (origin == nullptr) memo = nullptr;
  }
  if (memo != nullptr) {
    memo->assets = asset_list;
    memo->proposal = origin->made;
  }
  bool taking = memo != nullptr && before.given_back && before.assets == asset_list && origin->made_from != 0 &&
                before.proposal == origin->made_from;
  Json retained = Json::array();
  const Json* proposed_pages = find_member(proposal, "pages");
  if (proposed_pages && proposed_pages->is_array()) {
    for (size_t i = 0; i < proposed_pages->size(); ++i) {
      const Json& page = (*proposed_pages)[i];
      if (memo == nullptr) {
        if (auto built = build_plan_page(page, block_map, is_block, is_asset, used))
          retained.push_back(std::move(*built));
        continue;
      }
      RichpostPlanPageMemo entry;
      taking = taking && i < before.pages.size() && i < origin->same.size() && origin->same[i] &&
               named_blocks_read_the_same(before.pages[i].named, block_map);
      if (taking) {
        entry = std::move(before.pages[i]);
        // What a page placed were blocks then, and its named blocks read the same.
        for (const std::string& id : entry.placed)
          if (auto found = block_map.find(id); found != block_map.end()) used.insert(found->first);
        if (entry.kept) {
          retained.push_back(std::move(entry.built));
          memo->stored_from.push_back(memo->pages.size());
          ++memo->taken;
        }
      } else {
        std::vector<std::string_view> named_ids;
        collect_named_block_ids(page, named_ids);
        std::vector<bool> was_used;
        was_used.reserve(named_ids.size());
        for (std::string_view id : named_ids) was_used.push_back(used.count(id) > 0);
        if (auto built = build_plan_page(page, block_map, is_block, is_asset, used)) {
          entry.kept = true;
          retained.push_back(std::move(*built));
          memo->stored_from.push_back(memo->pages.size());
        }
        for (size_t k = 0; k < named_ids.size(); ++k) {
          if (!was_used[k] && used.count(named_ids[k])) entry.placed.emplace_back(named_ids[k]);
        }
        entry.named = named_blocks(named_ids, block_map);
      }
      entry.built = Json();
      memo->pages.push_back(std::move(entry));
    }
  }

  std::set<std::string> leftover;
  for (const PageBlock& block : blocks) {
    if (block.type != "page-break" && !used.count(block.id)) leftover.insert(block.id);
  }
  if (!leftover.empty()) {
    std::vector<PageBlock> leftover_blocks;
    for (const PageBlock& block : blocks) {
      if (block.type != "page-break" && leftover.count(block.id)) leftover_blocks.push_back(block);
    }
    std::set<std::string> shown;
    for (const Json& page : retained) {
      for (const std::string& id : zone_asset_ids(page["zones"])) shown.insert(id);
    }
    std::vector<std::string> spare;
    for (const PackageImageAsset& image : images) {
      if (!shown.count(image.id)) spare.push_back(image.id);
    }
    Json overflow = paginate_page_blocks(title, leftover_blocks, std::nullopt, spare, "system-overflow", font_scale,
                                         line_height_scale, theme);
    for (const Json& page : overflow["pages"]) {
      retained.push_back(copy_overflow_page(page));
      if (memo != nullptr) memo->stored_from.push_back(kNoMemoPage);
    }
  }

  if (retained.empty()) {
    std::vector<std::string> image_ids;
    for (const PackageImageAsset& image : images) image_ids.push_back(image.id);
    std::optional<std::string> cover_id;
    if (cover) cover_id = cover->id;
    return paginate_page_blocks(title, blocks, cover_id, image_ids, source, font_scale, line_height_scale, theme);
  }
  assign_page_ids(retained);
  return richpost_plan_value(title, source, std::move(retained));
}

}  // namespace zarvo
