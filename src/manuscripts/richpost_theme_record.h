// RichpostThemeSpec: how the pages of a rich post look (colours, shadows,
// radii, fonts, one content zone per page role and a background per role),
// and RichpostZoneFrame, a content zone as fractions of the page. Every
// field is required in both the object and the array form.
#pragma once

#include <string>

#include "records/record.h"

namespace zarvo {

struct RichpostZoneFrame {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;

  bool operator==(const RichpostZoneFrame&) const = default;

  static constexpr std::string_view record_name = "RichpostZoneFrame";
  template <class Self = RichpostZoneFrame>
  static constexpr auto record_fields() {
    return std::tuple{field("x", &Self::x), field("y", &Self::y), field("w", &Self::w), field("h", &Self::h)};
  }
};

struct RichpostThemeSpec {
  std::string id;
  std::string label;
  std::string description;
  std::string shell_bg;
  std::string preview_card_bg;
  std::string preview_card_border;
  std::string preview_card_shadow;
  std::string page_bg;
  std::string surface_bg;
  std::string surface_border;
  std::string surface_shadow;
  std::string surface_radius;
  std::string image_radius;
  std::string heading_color;
  std::string body_color;
  std::string text;
  std::string muted;
  std::string accent;
  std::string heading_font;
  std::string body_font;
  RichpostZoneFrame cover_frame;
  RichpostZoneFrame body_frame;
  RichpostZoneFrame ending_frame;
  std::string cover_background_path;
  std::string body_background_path;
  std::string ending_background_path;
  std::string source;

  bool operator==(const RichpostThemeSpec&) const = default;

  static constexpr std::string_view record_name = "RichpostThemeSpec";
  template <class Self = RichpostThemeSpec>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("label", &Self::label),
        field("description", &Self::description),
        field("shellBg", &Self::shell_bg),
        field("previewCardBg", &Self::preview_card_bg),
        field("previewCardBorder", &Self::preview_card_border),
        field("previewCardShadow", &Self::preview_card_shadow),
        field("pageBg", &Self::page_bg),
        field("surfaceBg", &Self::surface_bg),
        field("surfaceBorder", &Self::surface_border),
        field("surfaceShadow", &Self::surface_shadow),
        field("surfaceRadius", &Self::surface_radius),
        field("imageRadius", &Self::image_radius),
        field("headingColor", &Self::heading_color),
        field("bodyColor", &Self::body_color),
        field("text", &Self::text),
        field("muted", &Self::muted),
        field("accent", &Self::accent),
        field("headingFont", &Self::heading_font),
        field("bodyFont", &Self::body_font),
        field("coverFrame", &Self::cover_frame),
        field("bodyFrame", &Self::body_frame),
        field("endingFrame", &Self::ending_frame),
        field("coverBackgroundPath", &Self::cover_background_path),
        field("bodyBackgroundPath", &Self::body_background_path),
        field("endingBackgroundPath", &Self::ending_background_path),
        field("source", &Self::source),
    };
  }
};

extern template struct Codec<RichpostZoneFrame>;
extern template struct Codec<RichpostThemeSpec>;

}  // namespace zarvo
