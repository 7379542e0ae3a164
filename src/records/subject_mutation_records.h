// The payloads of the subject library's changes: a subject with its media
// (images, a voice sample, a video) as file references or data URLs, and a
// category. No field has a default: a field is required or optional, and in
// the array form every position must be there (null keeps an optional absent).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/record.h"
#include "records/subject_records.h"

namespace zarvo {

// One image or video: a path inside the subject's folder, or new content as a
// base64 data URL with the file name it had.
struct SubjectMediaInput {
  std::optional<std::string> relative_path;
  std::optional<std::string> data_url;
  std::optional<std::string> name;

  static constexpr std::string_view record_name = "SubjectMediaInput";
  template <class Self = SubjectMediaInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("relativePath", &Self::relative_path),
        field("dataUrl", &Self::data_url),
        field("name", &Self::name),
    };
  }
};

// The voice sample, its script and, when given, the voice data to keep as is.
struct SubjectVoiceInput {
  std::optional<std::string> relative_path;
  std::optional<std::string> data_url;
  std::optional<std::string> name;
  std::optional<std::string> script_text;
  std::optional<Json> voice;

  static constexpr std::string_view record_name = "SubjectVoiceInput";
  template <class Self = SubjectVoiceInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("relativePath", &Self::relative_path), field("dataUrl", &Self::data_url), field("name", &Self::name),
        field("scriptText", &Self::script_text),     field("voice", &Self::voice),
    };
  }
};

// "subjects:create" and "subjects:update". An absent list (missing or null)
// differs from an empty one.
struct SubjectMutationInput {
  std::optional<std::string> id;
  std::string name;
  std::optional<std::string> category_id;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::vector<SubjectAttribute>> attributes;
  std::optional<std::vector<SubjectMediaInput>> images;
  std::optional<SubjectVoiceInput> voice;
  std::optional<SubjectMediaInput> video;
  std::optional<std::string> brand_id;
  std::optional<std::vector<SubjectSku>> skus;

  static constexpr std::string_view record_name = "SubjectMutationInput";
  template <class Self = SubjectMutationInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("categoryId", &Self::category_id),
        field("description", &Self::description),
        field("tags", &Self::tags),
        field("attributes", &Self::attributes),
        field("images", &Self::images),
        field("voice", &Self::voice),
        field("video", &Self::video),
        field("brandId", &Self::brand_id),
        field("skus", &Self::skus),
    };
  }
};

// "subjects:categories:create" and "subjects:categories:update".
struct SubjectCategoryMutationInput {
  std::optional<std::string> id;
  std::string name;

  static constexpr std::string_view record_name = "SubjectCategoryMutationInput";
  template <class Self = SubjectCategoryMutationInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
    };
  }
};

extern template struct Codec<SubjectMutationInput>;
extern template struct Codec<SubjectCategoryMutationInput>;

}  // namespace zarvo
