// The subject library's records as the store keeps them: subjects (products
// and people with their images, voice and video), their categories, SKUs and
// attributes. The derived path fields are stored as they were last computed;
// reading never computes them again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// One named attribute of a subject or of a subject's SKU.
struct SubjectAttribute {
  std::string key;
  std::string value;

  bool operator==(const SubjectAttribute&) const = default;

  static constexpr std::string_view record_name = "SubjectAttribute";
  template <class Self = SubjectAttribute>
  static constexpr auto record_fields() {
    return std::tuple{
        field("key", &Self::key),
        field("value", &Self::value),
    };
  }
};

// One SKU (a variant) of a subject.
struct SubjectSku {
  std::string id;
  std::string name;
  std::vector<SubjectAttribute> attributes;

  bool operator==(const SubjectSku&) const = default;

  static constexpr std::string_view record_name = "SubjectSku";
  template <class Self = SubjectSku>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("attributes", &Self::attributes),
    };
  }
};

// A category of the subject library; it has the same members as a space.
struct SubjectCategory {
  std::string id;
  std::string name;
  std::string created_at;
  std::string updated_at;

  bool operator==(const SubjectCategory&) const = default;

  static constexpr std::string_view record_name = "SubjectCategory";
  template <class Self = SubjectCategory>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
    };
  }
};

// One subject. `brand_id` is left out of every form while unset and `skus`
// while empty; a stored subject without `skus` reads with none.
struct SubjectRecord {
  std::string id;
  std::string name;
  std::optional<std::string> category_id;
  std::optional<std::string> description;
  std::vector<std::string> tags;
  std::vector<SubjectAttribute> attributes;
  std::vector<std::string> image_paths;
  std::optional<std::string> voice_path;
  std::optional<std::string> video_path;
  std::optional<std::string> voice_script;
  std::optional<Json> voice;
  std::optional<std::string> brand_id;
  std::vector<SubjectSku> skus;
  std::string created_at;
  std::string updated_at;
  std::vector<std::string> absolute_image_paths;
  std::vector<std::string> preview_urls;
  std::optional<std::string> primary_preview_url;
  std::optional<std::string> absolute_voice_path;
  std::optional<std::string> voice_preview_url;
  std::optional<std::string> absolute_video_path;
  std::optional<std::string> video_preview_url;

  bool operator==(const SubjectRecord&) const = default;

  static constexpr std::string_view record_name = "SubjectRecord";
  template <class Self = SubjectRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("categoryId", &Self::category_id),
        field("description", &Self::description),
        field("tags", &Self::tags),
        field("attributes", &Self::attributes),
        field("imagePaths", &Self::image_paths),
        field("voicePath", &Self::voice_path),
        field("videoPath", &Self::video_path),
        field("voiceScript", &Self::voice_script),
        field("voice", &Self::voice),
        field("brandId", &Self::brand_id, kOmitUnset),
        field("skus", &Self::skus, kDefault | kOmitEmpty),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("absoluteImagePaths", &Self::absolute_image_paths),
        field("previewUrls", &Self::preview_urls),
        field("primaryPreviewUrl", &Self::primary_preview_url),
        field("absoluteVoicePath", &Self::absolute_voice_path),
        field("voicePreviewUrl", &Self::voice_preview_url),
        field("absoluteVideoPath", &Self::absolute_video_path),
        field("videoPreviewUrl", &Self::video_preview_url),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<SubjectCategory>;
extern template struct Codec<SubjectRecord>;

}  // namespace zarvo
