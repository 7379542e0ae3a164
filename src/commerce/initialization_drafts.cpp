// Brand initialization drafts.
#include "commerce/initialization_drafts.h"

#include <sys/stat.h>

#include <system_error>

#include "commerce/asset_refs.h"
#include "commerce/brand_saves.h"
#include "commerce/capture_documents.h"
#include "commerce/commerce_database.h"
#include "commerce/product_bundles.h"
#include "commerce/product_saves.h"
#include "core/atomic_file.h"
#include "helpers/echo_bounds.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "media/image_source.h"

namespace fs = std::filesystem;

namespace zarvo {

namespace {

constexpr std::string_view kDraftName = "initialization-draft.json";
constexpr std::string_view kMarkerName = "initialization-draft.discarded.json";

Json member_or_null(const Json& payload, const char* key) {
  if (!payload.is_object()) return nullptr;
  auto it = payload.find(key);
  return it == payload.end() ? Json(nullptr) : *it;
}

Result<std::optional<Json>> legacy_draft(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_commerce_database(state));
  auto brand = load_brand_record(db, kPrimaryBrandId);
  if (!brand.ok()) return std::optional<Json>{};
  std::string name = trim_text(brand->name);
  if (name.empty() || name == kUnnamedBrandName) return std::optional<Json>{};
  ZARVO_TRY_ASSIGN(auto bundle, list_brand_product_bundles(db, *brand));
  Json images = Json::array();
  for (const auto& ref : bundle.assets)
    images.push_back(Json{{"id", ref.id}, {"path", ref.path}, {"role", ref.role}, {"name", ref.id}});
  Json draft{{"status", "draft_received"},
             {"receivedAt", brand->updated_at},
             {"updatedAt", brand->updated_at},
             {"legacyBrandRecord", true},
             {"brand",
              {{"id", brand->id},
               {"name", brand->name},
               {"description", brand->description ? Json(*brand->description) : Json(nullptr)},
               {"images", images},
               {"metrics", legacy_brand_metrics(brand->description)}}},
             {"shop", nullptr},
             {"source", nullptr},
             {"productListCapture", nullptr}};
  return std::optional<Json>{std::move(draft)};
}

}  // namespace

Status refuse_links_in_draft_place(const HeldFolder& commerce) {
  for (std::string_view name : {kDraftName, kMarkerName})
    if (std::optional<struct stat> there = commerce.entry(name); there && S_ISLNK(there->st_mode))
      return link_in_place_refusal(commerce.shown(name));
  return ok_status();
}

Status remove_initialization_draft_files(const HeldFolder& commerce) {
  Status draft = commerce.remove(kDraftName);
  Status marker = commerce.remove(kMarkerName);
  return draft.ok() ? marker : draft;
}

// The draft and its marker are read, written and removed beneath the
// commerce folder held: a link in place of either is refused, never followed.
Status save_initialization_draft(AppState& state, const Json& draft) {
  ZARVO_TRY_ASSIGN(HeldFolder commerce, held_commerce_folder(state));
  if (std::optional<struct stat> marker = commerce.entry(kMarkerName); marker && S_ISLNK(marker->st_mode))
    return link_in_place_refusal(commerce.shown(kMarkerName));
  ZARVO_TRY_STATUS(commerce.remove(kMarkerName));
  return commerce.write_file(kDraftName, json_pretty_text(draft));
}

Result<std::optional<Json>> load_initialization_draft(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder commerce, held_commerce_folder(state));
  if (commerce.entry(kDraftName)) {
    ZARVO_TRY_ASSIGN(std::optional<std::string> text, commerce.read_file(kDraftName, kMaxReadFileBytes));
    ZARVO_TRY_ASSIGN(Json parsed, read_json_text_as<Json>(text.value_or("")));
    return std::optional<Json>{std::move(parsed)};
  }
  if (commerce.entry(kMarkerName)) return std::optional<Json>{};
  return legacy_draft(state);
}

Json initialization_draft_from_payload(const Json& payload, const std::string& now) {
  bool object = payload.is_object();
  Json brand = object && payload.contains("brand") ? payload["brand"] : payload;
  Json source = nullptr;
  if (object && payload.contains("source")) source = payload["source"];
  else if (object && payload.contains("brand") && payload["brand"].is_object() && payload["brand"].contains("source"))
    source = payload["brand"]["source"];
  return Json{{"status", "draft_received"},
              {"receivedAt", now},
              {"updatedAt", now},
              {"brand", brand},
              {"shop", member_or_null(payload, "shop")},
              {"source", source},
              {"screenshotCapture", member_or_null(payload, "screenshotCapture")},
              {"productListCapture", member_or_null(payload, "productListCapture")}};
}

namespace {

// The parts of a draft a caller sends, each named for its errors.
struct DraftPart {
  const char* member;
  const char* noun;
};
constexpr DraftPart kDraftParts[] = {{"brand", "品牌"},
                                     {"shop", "店铺"},
                                     {"source", "来源"},
                                     {"screenshotCapture", "店铺截图"},
                                     {"productListCapture", "商品列表"}};

// The members that hold a short text, with the word their errors use.
constexpr std::pair<std::string_view, std::string_view> kShortTextMembers[] = {{"name", "名称"},
                                                                               {"title", "标题"},
                                                                               {"id", "ID"},
                                                                               {"role", "角色"}};

std::optional<std::string_view> short_text_word(std::string_view key) {
  for (const auto& [member, word] : kShortTextMembers)
    if (key == member) return word;
  return std::nullopt;
}


// Where a text lies in a part: in the part itself, in one of its images
// (the members of an "images" list), or deeper.
enum class DraftDepth { Part, Image, Deeper };

// One text of a part, by its kind: a picture's data URL (the window shows
// it whole) is held to a web image's bound; a name, a title, an id or a
// role is a short text; any other text is a long one. A member of the part
// itself is named with the part ("品牌名称", "店铺描述"), of an image as the
// image's ("图片名称"), one deeper as lying in the part.
Status draft_text_bound(std::string_view text, std::string_view key, const DraftPart& part, DraftDepth depth) {
  if (text.starts_with("data:image/")) return check_size_bound(text.size() / 4 * 3, "图片", kWebImageMaxBytes);
  const bool direct = depth != DraftDepth::Deeper;
  const std::string noun = depth == DraftDepth::Image  ? std::string("图片")
                           : depth == DraftDepth::Part ? std::string(part.noun)
                                                       : std::string(part.noun) + "中的";
  if (auto word = short_text_word(key)) return check_text_bound(trim_view(text), noun + std::string(*word));
  const std::string field = noun + (direct && key == "description" ? "描述" : "文字");
  return check_size_bound(text.size(), field, kMaxPromptBytes);
}

// Every text of a part, its members' names too, walked with a list of the
// values still to look at (a page's request is nested at most its budget
// deep, but a value handed in here need not be).
Status draft_part_bounds(const Json& value, const DraftPart& part) {
  // A brand given as text is its name.
  if (value.is_string()) return draft_text_bound(value.get_ref<const std::string&>(), "name", part, DraftDepth::Part);
  struct Open {
    const Json* value;
    DraftDepth depth;
  };
  std::vector<Open> open{{&value, DraftDepth::Part}};
  while (!open.empty()) {
    const Open at = open.back();
    open.pop_back();
    if (at.value->is_array()) {
      for (const Json& item : *at.value)
        if (item.is_structured())
          open.push_back({&item, at.depth == DraftDepth::Image ? DraftDepth::Image : DraftDepth::Deeper});
        else if (item.is_string())
          ZARVO_TRY_STATUS(draft_text_bound(item.get_ref<const std::string&>(), "", part, DraftDepth::Deeper));
      continue;
    }
    if (!at.value->is_object()) continue;
    for (auto it = at.value->begin(); it != at.value->end(); ++it) {
      ZARVO_TRY_STATUS(check_text_bound(it.key(), std::string(part.noun) + "中的字段名"));
      if (it->is_structured()) {
        const bool images = at.depth == DraftDepth::Part && it.key() == "images" && it->is_array();
        open.push_back({&*it, images ? DraftDepth::Image : DraftDepth::Deeper});
      } else if (it->is_string()) {
        ZARVO_TRY_STATUS(draft_text_bound(it->get_ref<const std::string&>(), it.key(), part, at.depth));
      }
    }
  }
  return {};
}

}  // namespace

Status initialization_draft_bounds(const Json& draft) {
  for (const DraftPart& part : kDraftParts)
    if (auto it = draft.find(part.member); it != draft.end()) ZARVO_TRY_STATUS(draft_part_bounds(*it, part));
  return {};
}

Result<Json> submit_initialization_draft(AppState& state, const Json& payload) {
  Json draft = initialization_draft_from_payload(payload, now_millis_text());
  ZARVO_TRY_STATUS(initialization_draft_bounds(draft));
  ZARVO_TRY_STATUS(save_initialization_draft(state, draft));
  // The answer names the draft: its pictures whole (the window shows the
  // storefront from them), any other long text as an excerpt.
  return Json{{"success", true}, {"draft", with_long_texts_cut(draft, ImageDataUrls::KeepWhole)}};
}

Result<Json> discard_initialization_draft(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder commerce, held_commerce_folder(state));
  if (std::optional<struct stat> draft = commerce.entry(kDraftName); draft && S_ISLNK(draft->st_mode))
    return link_in_place_refusal(commerce.shown(kDraftName));
  ZARVO_TRY_STATUS(commerce.remove(kDraftName));
  ZARVO_TRY_STATUS(commerce.write_file(kMarkerName, json_pretty_text(Json{{"discardedAt", now_millis_text()}})));
  return Json{{"success", true}};
}

Json legacy_brand_metrics(const std::optional<std::string>& description) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"商品数", "productCount"}, {"活跃", "activeTimeText"}, {"粉丝", "followers"},
      {"关注", "following"},      {"评分", "ratingText"},     {"加入", "joinedText"}};
  Json metrics = Json::object();
  if (!description) return metrics;
  std::string_view text = *description;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trim_text(text.substr(start, end - start));
    start = end + 1;
    size_t colon = line.find("：");
    if (colon == std::string::npos) continue;
    std::string label = trim_text(std::string_view(line).substr(0, colon));
    std::string value = trim_text(std::string_view(line).substr(colon + std::string_view("：").size()));
    if (value.empty()) continue;
    for (const auto& [name, key] : kLabels)
      if (label == name) metrics[std::string(key)] = value;
  }
  return metrics;
}

std::string first_text_block_among_keys(const Json& value, const std::vector<std::string_view>& keys,
                                        std::string_view fallback) {
  if (value.is_object())
    for (std::string_view key : keys) {
      auto it = value.find(std::string(key));
      if (it == value.end()) continue;
      if (it->is_string()) {
        if (std::string text = trim_text(it->get_ref<const std::string&>()); !text.empty()) return text;
      } else if (it->is_array()) {
        std::vector<std::string> lines;
        for (const auto& item : *it)
          if (auto line = selling_point_line(item)) lines.push_back(*line);
        if (!lines.empty()) return join_texts(lines, "\n\n");
      } else if (it->is_object()) {
        std::vector<std::string> lines;
        for (auto entry = it->begin(); entry != it->end(); ++entry) {
          if (entry->is_string()) {
            if (std::string text = trim_text(entry->get_ref<const std::string&>()); !text.empty())
              lines.push_back("- **" + entry.key() + "：** " + text);
          } else if (entry->is_array()) {
            std::vector<std::string> parts;
            for (const auto& part : *entry)
              if (part.is_string())
                if (std::string text = trim_text(part.get_ref<const std::string&>()); !text.empty())
                  parts.push_back(text);
            if (!parts.empty()) lines.push_back("- **" + entry.key() + "：** " + join_texts(parts, "、"));
          }
        }
        if (!lines.empty()) return join_texts(lines, "\n");
      }
    }
  return std::string(fallback);
}

void omit_inline_images(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.key() == "dataUrl" || it.key() == "data_url") *it = "[inline image omitted]";
      else omit_inline_images(*it);
    }
  } else if (value.is_array()) {
    for (auto& item : value) omit_inline_images(item);
  }
}

std::string build_brand_profile_document(const Json& draft, const Json& analysis) {
  std::string name = first_text_among_keys(analysis, {"brandName", "品牌名称", "品牌名", "name"});
  if (name.empty()) name = json_brand_name(draft).value_or(std::string(kUnnamedBrandName));
  struct VisualRow {
    std::vector<std::string_view> keys;
    std::string_view label;
  };
  const VisualRow rows[] = {
      {{"look", "Look", "视觉风格", "视觉风格关键词", "visualStyleKeywords"}, "- **整体视觉：** "},
      {{"colors", "Colors", "色彩", "颜色", "色彩系统", "colorDirection"}, "- **主色系统：** "},
      {{"lighting", "Lighting", "光线", "光照", "光影"}, "- **图片风格：** "},
      {{"pace", "Pace", "节奏", "内容节奏"}, "- **短视频节奏：** "},
  };
  std::vector<std::string> visual;
  for (const auto& row : rows)
    if (std::string text = first_text_among_keys(analysis, row.keys); !text.empty())
      visual.push_back(std::string(row.label) + text);
  std::string visual_lines = join_texts(visual, "\n");
  std::string visual_default = is_blank(visual_lines)
                                   ? std::string("视觉整体保持清晰、直接、易浏览，突出商品识别效率和购买转化。")
                                   : visual_lines;
  std::vector<std::string> pieces = {
      "# BrandProfile.md",
      "## 1. 品牌定位",
      first_text_block_among_keys(analysis, {"positioning", "brandPositioning", "品牌定位", "定位"},
                                  name + " 定位为面向目标用户的电商店铺，主打清晰选择、稳定信任和高效购买体验。"),
      "## 2. 目标用户",
      first_text_block_among_keys(analysis,
                                  {"targetUsers", "targetUser", "targetUserProfile", "目标用户", "目标用户画像",
                                   "buyers", "targetAudience"},
                                  "以平台目标用户为核心，关注价格、实用性、选择效率和购买信任。"),
      "## 3. 核心卖点",
      first_text_block_among_keys(analysis, {"sellingPoints", "coreSellingPoints", "核心卖点", "卖点"},
                                  "1. **清晰购买理由**  \n   围绕商品价值、平台信任和下单效率建立用户购买动机。"),
      "## 4. 品牌关键词",
      first_text_block_among_keys(analysis,
                                  {"brandKeywords", "keywords", "coreKeywords", "品牌关键词", "核心关键词", "关键词"},
                                  "中文关键词：\n\n- 高性价比\n- 日常好物\n- 平台可信店铺"),
      "## 5. 视觉方向",
      first_text_block_among_keys(analysis, {"visualDirection", "visualSystem", "视觉方向", "视觉系统"},
                                  visual_default),
  };
  return join_texts(pieces, "\n\n");
}

}  // namespace zarvo
