// A cover template as the template catalog stores it: no field has a
// default (a field is required or optional), and the array form needs all
// sixteen positions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct CoverTemplateRecord {
  std::string id;
  std::string name;
  std::optional<std::string> template_image_path;
  std::string style_hint;
  std::string title_guide;
  std::optional<Json> prompt_switches;
  std::string model;
  std::string quality;
  int64_t count = 1;
  std::string updated_at;
  std::optional<std::string> prompt;
  std::vector<std::string> reference_image_paths;
  std::optional<std::string> aspect_ratio;
  std::optional<std::string> size;
  std::optional<std::string> project_id;
  std::optional<std::string> title_prefix;

  bool operator==(const CoverTemplateRecord&) const = default;

  static constexpr std::string_view record_name = "CoverTemplateRecord";
  template <class Self = CoverTemplateRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("templateImagePath", &Self::template_image_path),
        field("styleHint", &Self::style_hint),
        field("titleGuide", &Self::title_guide),
        field("promptSwitches", &Self::prompt_switches),
        field("model", &Self::model),
        field("quality", &Self::quality),
        field("count", &Self::count),
        field("updatedAt", &Self::updated_at),
        field("prompt", &Self::prompt),
        field("referenceImagePaths", &Self::reference_image_paths),
        field("aspectRatio", &Self::aspect_ratio),
        field("size", &Self::size),
        field("projectId", &Self::project_id),
        field("titlePrefix", &Self::title_prefix),
    };
  }
};

extern template struct Codec<CoverTemplateRecord>;

}  // namespace zarvo
