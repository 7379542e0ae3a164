// The torvane profile's style: seven axes from 0 to 100 and three choices,
// read from the onboarding screens' answers; their five-band labels; the
// style profile stored as style-profile.json; the style summary the
// onboarding shows; and the three documents that follow from the answers
// alone (identity.md and the fallback Soul.md and BrandProfile.md).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

enum class StyleAxis {
  ContentVsCommerce,
  PersonaVsBrand,
  ConsistencyVsVirality,
  AuthorityPosture,
  EmotionalTemperature,
  SalesExplicitness,
  StructureValue,
};

struct TorvaneStyleAxes {
  int64_t content_vs_commerce = 50;
  int64_t persona_vs_brand = 50;
  int64_t consistency_vs_virality = 50;
  int64_t authority_posture = 50;
  int64_t emotional_temperature = 50;
  int64_t sales_explicitness = 50;
  int64_t structure_value = 50;
};

struct TorvaneChoice {
  std::string id;
  std::string label;
};

struct TorvaneDerivedProfile {
  TorvaneStyleAxes axes;
  TorvaneChoice business_model;
  TorvaneChoice account_role;
  TorvaneChoice structure_preference;
  TorvaneChoice opening_style;
};

// 0 for up to 20, 1 up to 40, 2 up to 60, 3 up to 80, 4 above.
int axis_band(int64_t value);
std::string_view axis_label(StyleAxis axis, int64_t value);
// "<left> <100 - v> / <right> <v>", the value clamped to 0..100; only the
// first three axes have one.
std::string axis_ratio_chip(StyleAxis axis, int64_t value);

// The answers (any JSON value) read by the axis and choice rules.
TorvaneDerivedProfile derive_torvane_profile(const Json& answers);
Json build_style_profile(const TorvaneDerivedProfile& profile, std::string_view now);

// {chips, headline, lines} of a stored style profile (any JSON value).
Json build_style_profile_summary(const Json& style_profile);

std::string render_identity_doc(const TorvaneDerivedProfile& profile, std::string_view now);
std::string render_default_soul_doc(std::string_view now);
std::string render_default_brand_profile_doc(const TorvaneDerivedProfile& profile, std::string_view now);

}  // namespace zarvo
