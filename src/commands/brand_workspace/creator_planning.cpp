// Creator personas and character sheets.
#include "commands/brand_workspace/creator_planning.h"

#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "commerce/video_creators.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/text_paths.h"
#include "llm_transport/one_shot.h"
#include "media_providers/image_generation_run.h"

namespace zarvo {

namespace {

constexpr std::string_view kPersonaSystem =
    "You are a product-video creator persona design agent for an ecommerce app. Return strict JSON only. Design a "
    "reusable on-camera creator persona for product videos. Do not classify target audiences; the UI fields for "
    "region, country, language, and media type already define localization. Output fields: displayName, "
    "personaSummary, visualPrompt, characterRules, videoUsageNotes, stylingDetails. displayName must be a localized "
    "first name or nickname for the target country, written in Latin letters or local romanization. Never output "
    "Chinese characters for displayName.";

std::string compact(const std::optional<Json>& value) { return json_compact_text(value.value_or(Json::object())); }
std::string trimmed_or_empty(const std::optional<std::string>& text) { return text ? trim_text(*text) : ""; }

// A member that counts: a string not blank after trimming.

Json text_list_or(const Json& model, const char* key, std::initializer_list<const char*> defaults) {
  Json list = Json::array();
  if (model.is_object())
    if (auto it = model.find(key); it != model.end() && it->is_array())
      for (const auto& item : *it)
        if (item.is_string())
          if (std::string text = trim_text(item.get_ref<const std::string&>()); !text.empty()) list.push_back(text);
  if (list.empty())
    for (const char* text : defaults) list.push_back(text);
  return list;
}

struct CardTexts {
  std::string_view type, label, panels;
};

constexpr CardTexts kCards[] = {
    {"presenter_card", "Presenter Card / Talking-head Recommendation Card",
     "Include one large half-body front portrait for talking-head videos, one full-body front view, one three-quarter "
     "standing view, one natural smile close-up, one speaking/explaining expression close-up, one product-presentation "
     "hand gesture pose with both hands visible but no product, and one small detail panel showing hair/face "
     "consistency."},
    {"hand_demo_card", "Hand Demo Card / Operation Gesture Reference Card",
     "Include one large waist-up front panel with both hands raised in a clear explaining pose, one close-up panel of "
     "both hands open and relaxed, one pointing gesture panel, one holding gesture panel with empty hands shaped as if "
     "holding a small object but no product, one pressing/tapping gesture panel, one pouring or tilting gesture panel "
     "with no container or product, and one side-angle tabletop demonstration posture."},
    {"beauty_tryon_card", "Beauty Try-on Card / Face and Skincare Reference Card",
     "Include one large front face-and-shoulders beauty portrait, one half-body talking/explaining pose, one "
     "three-quarter face view, one natural smile close-up, one lips-and-lower-face detail panel, one hand-near-face "
     "application gesture with both hands natural and visible but no product, and one hair/skin detail panel."},
    {"family_care_card", "Family Care Card / Parent and Child Caregiving Reference Card",
     "Include one large half-body front panel with the adult caregiver gently holding the baby or child, one full-body "
     "standing view of the adult safely carrying the baby or child, one seated caregiving pose, one gentle "
     "face-to-face interaction close-up, one hands-supported holding detail panel, one parent explaining gesture while "
     "the baby or child remains comfortably supported, and one calm warm smile close-up showing both faces clearly."},
    {"child_display_card", "Child Display Card / Children's Product Reference Card",
     "Include one large full-body front standing view for clothing fit, one full-body side view, one full-body back "
     "view, one natural seated pose, one gentle walking pose, one natural smile close-up, and one hands-visible "
     "playful-but-calm pose with empty hands and no product."},
    {"fashion_model_card", "Fashion Model Card / Outfit Fit Reference Card",
     "Include one large full-body front standing view for outfit fit, one full-body side view, one full-body back "
     "view, one three-quarter standing pose, one walking pose with natural movement, one upper-body face/detail panel, "
     "and one fabric/pose detail panel showing hands and clothing drape."},
};

constexpr std::string_view kGeneralConstraints =
    "Consistent identity across all panels, same person in every panel, no brand logo, no product props, no fake "
    "platform interface, no distorted hands, no extra people, no text, no watermark, no exaggerated glamour styling.";
constexpr std::string_view kFamilyConstraints =
    "Consistent identity across all panels, same adult caregiver and same baby or child in every panel, no brand "
    "logo, no product props, no fake platform interface, no distorted hands, no extra people beyond the caregiver and "
    "child, no text, no watermark, no exaggerated glamour styling, safe baby or child support in every pose, "
    "age-appropriate clothing, family-safe commercial photography, no exposed breast, no medical scene, no unsafe "
    "handling, no bath scene, no nudity, no suggestive pose.";
constexpr std::string_view kChildConstraints =
    "Consistent identity across all panels, same child in every panel, no brand logo, no product props, no fake "
    "platform interface, no distorted hands, no extra people, no text, no watermark, no exaggerated glamour styling, "
    "age-appropriate clothing, age-appropriate natural poses, family-safe commercial photography, no adult-like "
    "styling, no heavy makeup, no suggestive pose, no revealing clothing, no underwear-only presentation, no bath "
    "scene, no nudity.";

struct ReferenceCard {
  std::string card_type, country, age_range, skin_tone, body_type, appearance_details, adult_role, child_age_range;
};

std::optional<std::string> first_member(const Json& config, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (auto text = json_non_empty_string(config, key)) return text;
  return std::nullopt;
}

ReferenceCard reference_card(const ProductVideoCreatorCharacterSheetInput& input) {
  Json config = input.card_config.value_or(Json::object());
  ReferenceCard card;
  card.card_type = first_member(config, {"cardType"}).value_or("presenter_card");
  std::optional<std::string> place = input.country ? trimmed_nonempty(input.country) : trimmed_nonempty(input.region);
  card.country = first_member(config, {"country"}).value_or(place.value_or("target market"));
  card.age_range =
      first_member(config, {"ageRange", "adultAgeRange", "childAgeRange"}).value_or(trim_text(input.age_range));
  card.skin_tone = first_member(config, {"skinTone", "adultSkinTone", "childSkinTone"})
                       .value_or(trimmed_nonempty(input.skin_tone).value_or("medium"));
  card.body_type =
      first_member(config, {"bodyType", "adultBodyType", "childBodyType"}).value_or(trim_text(input.body_type));
  card.appearance_details = first_member(config, {"appearanceDetails"})
                                .value_or(trimmed_nonempty(input.details).value_or(trim_text(input.appearance)));
  card.adult_role = first_member(config, {"adultRole"}).value_or("caregiver");
  card.child_age_range = first_member(config, {"childAgeRange"}).value_or(card.age_range);
  return card;
}

std::string primary_request(const ReferenceCard& c, std::string_view type) {
  std::string who = "from " + c.country + ", age range " + c.age_range + ", skin tone " + c.skin_tone + ", body type " +
                    c.body_type + ", " + c.appearance_details + ".";
  if (type == "hand_demo_card")
    return "Create a photorealistic virtual hand-operation model reference card for ecommerce demonstration videos. "
           "The model is " +
           who + " Lock face identity, hand shape, forearm proportion, demonstration posture, and gesture language.";
  if (type == "beauty_tryon_card")
    return "Create a photorealistic virtual beauty try-on model reference card for ecommerce skincare and makeup "
           "videos. The model is " +
           who +
           " Lock face identity, skin texture, facial proportions, expression style, "
           "makeup boundary, and hand-near-face gesture language.";
  if (type == "family_care_card")
    return "Create a photorealistic virtual family-care reference card for ecommerce parenting and childcare videos. "
           "The adult is a " +
           c.adult_role + " " + who + " The baby or child is age range " + c.child_age_range +
           ". The relationship should feel warm, safe, attentive, and natural.";
  if (type == "child_display_card")
    return "Create a photorealistic virtual child model reference card for ecommerce product display. The child model "
           "is " +
           who + " Keep the child natural, age-appropriate, calm, safe, and suitable for children's product videos.";
  if (type == "fashion_model_card")
    return "Create a photorealistic virtual outfit-fit model reference card for ecommerce fashion videos. The model is " +
           who + " Lock the face, full-body proportion, posture, walking feel, and clothing silhouette presentation.";
  return "Create a photorealistic virtual talking-head presenter reference card for ecommerce livestream and "
         "short-video recommendation use. The model is " +
         who + " Lock face identity, body proportion, expression style, and open-hand explaining gesture language.";
}

}  // namespace

Json build_creator_persona_card(const ProductVideoCreatorPlanInput& input, const Json& model,
                                const std::optional<std::string>& fallback_reason) {
  Json market = input.market_snapshot.value_or(Json::object());
  std::string gender = trim_text(input.gender), appearance = trim_text(input.appearance);
  Json card = Json::object();
  auto name = json_non_empty_string(model, "displayName");
  card["displayName"] =
      name && is_usable_creator_name(*name) ? *name : creator_region_presets(market, gender, appearance);
  std::string place = input.country ? trim_text(*input.country) : input.region ? trim_text(*input.region) : "目标市场";
  card["personaSummary"] =
      json_non_empty_string(model, "personaSummary")
          .value_or(json_non_empty_string(model, "summary")
                        .value_or(place + "本地化" + appearance + "，适合商品口播、开箱种草和产品演示。"));
  card["visualPrompt"] =
      json_non_empty_string(model, "visualPrompt")
          .value_or("电商短视频达人设定图，" + gender + "，" + trim_text(input.age_range) + "，" + appearance + "，" +
                    trim_text(input.body_type) + "。" + trimmed_or_empty(input.details));
  card["characterRules"] = text_list_or(model, "characterRules",
                                        {"保持同一位达人外貌、发型、肤色、体型和镜头气质稳定。",
                                         "达人只作为视频表现形象，不替代目标人群或市场选择。",
                                         "服装、妆发和表情应服务商品可信表达，避免夸张戏剧化。"});
  card["videoUsageNotes"] =
      text_list_or(model, "videoUsageNotes",
                   {"适合商品口播、开箱种草、产品演示和反应展示。", "出镜风格自然可信，保留本地化商业短视频审美。"});
  if (model.is_object() && model.contains("stylingDetails")) card["stylingDetails"] = model["stylingDetails"];
  else
    card["stylingDetails"] = Json{{"hair", ""},
                                  {"face", appearance},
                                  {"outfit", "简洁自然的电商短视频出镜服装"},
                                  {"expression", "自然亲和，适合面对镜头讲解"},
                                  {"lighting", "明亮柔和的商业短视频光线"},
                                  {"avoid", "避免夸张妆发、复杂配饰、可读文字、logo、UI 和水印"}};
  card["cardConfig"] = input.card_config.value_or(Json::object());
  card["marketSnapshot"] = market;
  card["generationStrategy"] = fallback_reason ? "product-video-creator-local-fallback-v1" : "product-video-creator-v2";
  Json answer{{"success", true}, {"persona", card}, {"raw", model}};
  if (fallback_reason) answer["fallbackReason"] = *fallback_reason;
  return answer;
}

Result<Json> generate_creator_persona(AppState& state, const ProductVideoCreatorPlanInput& input) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  std::vector<std::string> lines = {
      "Create a structured creator persona from this input.",
      "Virtual model card config JSON: " + compact(input.card_config),
      "Form fields:",
      "- gender: " + trim_text(input.gender),
      "- ageRange: " + trim_text(input.age_range),
      "- appearance: " + trim_text(input.appearance),
      "- region: " + trimmed_or_empty(input.region),
      "- country: " + trimmed_or_empty(input.country),
      "- skinTone: " + trimmed_or_empty(input.skin_tone),
      "- bodyType: " + trim_text(input.body_type),
      "- details: " + trimmed_or_empty(input.details),
      "Market snapshot JSON: " + compact(input.market_snapshot),
      "Product summary JSON: " + compact(input.product_summary),
      "",
      "JSON requirements:",
      "- displayName: a short localized first name or nickname matching the target country/language. Use Latin "
      "letters or local romanization only. Do not use Chinese characters, translated direction words, body-shape "
      "words, ethnicity labels, or generic labels such as creator/influencer/达人. Examples of acceptable style: "
      "Anika, Arjun, Aina, Sari, Nicha, Amina, Layla, Sofia.",
      "- personaSummary: concise Chinese description of the creator image.",
      "- visualPrompt: concise visual identity notes only. Do not include aspect ratio, resolution, model name, "
      "product props, readable text, logo, UI, or watermark.",
      "- characterRules: 3-6 Chinese rules for keeping the creator consistent across videos.",
      "- videoUsageNotes: 3-6 Chinese notes for how the creator should appear in ecommerce product videos.",
      "- stylingDetails: object with hair, face, outfit, expression, lighting, avoid.",
  };
  auto answer =
      complete_json_for_mode(settings, std::nullopt, std::string(kPersonaSystem), join_texts(lines, "\n"), true);
  if (!answer.ok()) return build_creator_persona_card(input, Json::object(), answer.error());
  auto parsed = extract_json_from_text(*answer);
  Json model = parsed ? *parsed : Json{{"personaSummary", trim_text(*answer)}};
  return build_creator_persona_card(input, model, std::nullopt);
}

std::string character_sheet_display_name(const ProductVideoCreatorCharacterSheetInput& input) {
  if (auto name = json_non_empty_string(input.persona, "displayName"); name && is_usable_creator_name(*name))
    return *name;
  if (input.name && is_usable_creator_name(*input.name)) return *input.name;
  return creator_region_presets(input.market_snapshot.value_or(Json::object()), trim_text(input.gender),
                                trim_text(input.appearance));
}

std::string character_sheet_prompt(const ProductVideoCreatorCharacterSheetInput& input) {
  ReferenceCard card = reference_card(input);
  const CardTexts* texts = &kCards[0];
  for (const auto& c : kCards)
    if (c.type == card.card_type) texts = &c;
  std::string_view type = texts->type;
  std::string_view constraints = type == "family_care_card"     ? kFamilyConstraints
                                 : type == "child_display_card" ? kChildConstraints
                                                                : kGeneralConstraints;
  std::string summary = json_non_empty_string(input.persona, "personaSummary").value_or("");
  std::string styling = "{}";
  if (input.persona.is_object() && input.persona.contains("stylingDetails"))
    styling = metadata_to_json_text(input.persona["stylingDetails"]);
  std::vector<std::string> sections = {
      "Use case: ads-marketing",
      "Asset type: ecommerce virtual model reference card",
      "Primary request:\n" + primary_request(card, type),
      "Model card type:\n" + std::string(texts->label),
      "Layout:\nOne clean vertical reference-card sheet with multiple visual panels on a white/light warm studio "
      "background. Keep it practical and not overcrowded. " +
          std::string(texts->panels) +
          " Visual-only card, no readable text labels, no typography, no UI, no watermark.",
      "Style/medium:\nRealistic commercial studio photography, consistent identity across all panels, soft even "
      "lighting, clean neutral ecommerce styling.",
      "Composition/framing:\nBalanced vertical grid, large main panel in the upper area, smaller "
      "pose/expression/detail panels below and alongside, generous margins, clear separation between panels, no clutter.",
      "Lighting/mood:\nSoft studio light, bright, natural, credible, practical ecommerce feel.",
      "Constraints:\n" + std::string(constraints),
      "Persona summary:\n" + summary,
      "Styling details JSON:\n" + styling,
  };
  return join_texts(sections, "\n\n");
}

bool json_mentions_nanobanana2(const Json& value) {
  if (value.is_string()) {
    std::string text = trim_text(value.get_ref<const std::string&>());
    return text.size() == 11 && text_ascii_lower(text) == "nanobanana2";
  }
  if (value.is_array() || value.is_object())
    for (const auto& item : value)
      if (json_mentions_nanobanana2(item)) return true;
  return false;
}

bool prefers_nanobanana2(const Json& settings) {
  for (const char* key : {"zarvo_official_models_json", "ai_sources_json", "ai_model_routes_json"}) {
    auto it = settings.is_object() ? settings.find(key) : settings.end();
    if (it == settings.end() || !it->is_string()) continue;
    if (auto parsed = parse_json_value(it->get_ref<const std::string&>()); parsed && json_mentions_nanobanana2(*parsed))
      return true;
  }
  auto model = settings.is_object() ? settings.find("image_model") : settings.end();
  return model != settings.end() && model->is_string() &&
         text_ascii_lower(trim_text(model->get_ref<const std::string&>())) == "nanobanana2";
}

Json character_sheet_request(const std::string& prompt, const std::string& display_name, bool preferred_model) {
  Json request{
      {"prompt", prompt},
      {"compiledPrompt", prompt},
      {"title", display_name + " 人物设定图"},
      {"projectId", "product-video-creator"},
      {"source", "product-video-creator"},
      {"count", 1},
      {"generationMode", "text-to-image"},
      {"referenceImages", Json::array()},
      {"aspectRatio", "3:4"},
      {"resolution", "2k"},
      {"metadata",
       {{"surface", "product-video-agent"}, {"skillName", "product-video-creator"}, {"assetRole", "character_sheet"}}}};
  if (preferred_model) {
    request["model"] = "nanobanana2";
    request["modelOverridePolicy"] = "host-product-video-creator";
  }
  return request;
}

Result<Json> generate_creator_character_sheet(AppState& state, const ProductVideoCreatorCharacterSheetInput& input) {
  std::string name = character_sheet_display_name(input);
  std::string prompt = character_sheet_prompt(input);
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  bool preferred = prefers_nanobanana2(settings);
  ZARVO_TRY_ASSIGN(ImageRunResult made,
                   generate_images_for_creator_card(state, character_sheet_request(prompt, name, preferred)));
  const std::vector<MediaAssetRecord>& assets = made.assets;
  if (assets.empty()) return Error{"人物设定图生成失败"};
  const MediaAssetRecord& a = assets.front();
  auto value_or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json source = a.absolute_path ? Json(*a.absolute_path)
                : a.preview_url ? Json(*a.preview_url)
                                : value_or_null(a.relative_path);
  return Json{{"success", true},
              {"asset", record_to_value(a)},
              {"image",
               {{"source", source},
                {"absolutePath", value_or_null(a.absolute_path)},
                {"relativePath", value_or_null(a.relative_path)},
                {"previewUrl", value_or_null(a.preview_url)},
                {"role", "character_sheet"}}},
              {"prompt", prompt},
              {"imageParams",
               {{"mode", preferred ? "nanobanana2" : "configured-image-route"},
                {"modelOverridePolicy", preferred ? "host-product-video-creator" : "none"},
                {"aspectRatio", "3:4"},
                {"resolution", "2k"}}}};
}

}  // namespace zarvo
