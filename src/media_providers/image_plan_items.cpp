// Image plan entries, titles and product bindings.
#include "media_providers/image_plan_items.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

constexpr const char* kNoLabels =
    "Do not render planning labels, page numbers, card numbers, storyboard labels, table headers, framework names, or "
    "internal reasoning text as visible image text.";
constexpr const char* kVisiblePrefix = "Visible text to render exactly, and no other planning labels: ";
constexpr const char* kMetadataRule =
    "Treat imagePlanItems.title/name/label, sequenceGoal, page order, and planning table labels as internal metadata "
    "only. Do not place them in the image. Do not render words like 第1页, 第2页, 卡片1, 冲突页, 反转页, 方法页, "
    "行动页, thinking_process, direction_frame, framework, storyboard, prompt, or layout unless they are explicitly "
    "included in the visible text above.";

// The first present key of the row decides; its value counts only when it is
// a non-blank text.
std::optional<std::string> deciding_text(const Json& entry, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Json* value = find_member(entry, key);
    if (!value) continue;
    if (!value->is_string() || is_blank(value->get_ref<const std::string&>())) return std::nullopt;
    return trim_text(value->get_ref<const std::string&>());
  }
  return std::nullopt;
}

std::optional<std::string> non_blank(const Json& object, const char* key) {
  const Json* value = find_member(object, key);
  if (!value || !value->is_string() || is_blank(value->get_ref<const std::string&>())) return std::nullopt;
  return trim_text(value->get_ref<const std::string&>());
}

}  // namespace

std::optional<CompiledImagePlanItem> compile_image_prompt(const Json& entry) {
  CompiledImagePlanItem out;
  if (auto ready = non_blank(entry, "compiledPrompt")) {
    out.prompt = *ready;
  } else {
    auto brief = deciding_text(entry, {"prompt", "visual", "description", "picture"});
    if (!brief) return std::nullopt;
    auto visible = deciding_text(entry, {"copy", "visibleText", "visible_text", "text", "textContent", "onscreenText"});
    std::string first = visible ? kVisiblePrefix + *visible : std::string(kNoLabels);
    out.prompt = first + "\nVisual brief: " + *brief + "\n" + kMetadataRule;
  }
  out.title = deciding_text(entry, {"title", "name", "label"});
  return out;
}

std::optional<std::string> plan_item_title(const std::optional<std::string>& request_title,
                                           const std::optional<std::string>& item_title, const std::string& prompt,
                                           size_t position, size_t count) {
  if (item_title && !is_blank(*item_title)) return trim_text(*item_title);
  if (request_title && !is_blank(*request_title)) {
    std::string title = trim_text(*request_title);
    return count < 2 ? title : title + " " + std::to_string(position + 1);
  }
  std::string trimmed = trim_text(prompt);
  if (!trimmed.empty()) return std::string(text_char_prefix(trimmed, 24));
  return std::nullopt;
}

Json product_binding_of_image_request(const Json& payload, const std::optional<std::string>& project_id) {
  if (!payload.is_object()) return nullptr;
  const Json* binding = nullptr;
  auto decide = [&](const Json& holder) -> bool {
    for (const char* key : {"productBinding", "productDetailBinding"})
      if (const Json* value = find_member(holder, key)) {
        binding = value;
        return true;
      }
    return false;
  };
  if (!decide(payload)) {
    const Json* metadata = find_member(payload, "metadata");
    if (!metadata || !metadata->is_object() || metadata->empty() || !decide(*metadata)) return nullptr;
  }
  if (!binding->is_object() || binding->empty()) return nullptr;
  auto product = non_blank(*binding, "productId");
  if (!product) return nullptr;
  std::string platform = non_blank(*binding, "platformId").value_or("default");
  auto text_or_empty = [&](const char* key) {
    const Json* value = find_member(*binding, key);
    return value && value->is_string() ? trim_text(value->get_ref<const std::string&>()) : std::string();
  };
  std::string market = text_or_empty("market");
  std::string locale = text_or_empty("locale");
  std::string version_key = market.empty() && locale.empty() ? "__default__" : market + "__" + locale;
  std::string version_id = non_blank(*binding, "versionId").value_or(*product + "__" + platform + "__" + version_key);
  Json out = *binding;
  out["productId"] = *product;
  out["platformId"] = platform;
  out["market"] = market;
  out["locale"] = locale;
  out["versionKey"] = version_key;
  out["versionId"] = version_id;
  if (project_id && !is_blank(*project_id)) out["projectId"] = trim_text(*project_id);
  return out;
}

}  // namespace zarvo
