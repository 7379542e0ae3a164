// Content archive profiles and their sample posts as the store keeps them.
// Their times are integer milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct ArchiveProfileRecord {
  std::string id;
  std::string name;
  std::optional<std::string> platform;
  std::optional<std::string> goal;
  std::optional<std::string> domain;
  std::optional<std::string> audience;
  std::vector<std::string> tone_tags;
  int64_t created_at = 0;
  int64_t updated_at = 0;

  bool operator==(const ArchiveProfileRecord&) const = default;

  static constexpr std::string_view record_name = "ArchiveProfileRecord";
  template <class Self = ArchiveProfileRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("name", &Self::name),
        field("platform", &Self::platform),
        field("goal", &Self::goal),
        field("domain", &Self::domain),
        field("audience", &Self::audience),
        field("toneTags", &Self::tone_tags),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
    };
  }
};

// `is_featured` is an integer mark (1 featured, 0 not; imported samples keep
// whatever integer they had), never a boolean in the stored form.
struct ArchiveSampleRecord {
  std::string id;
  std::string profile_id;
  std::optional<std::string> title;
  std::optional<std::string> content;
  std::optional<std::string> excerpt;
  std::vector<std::string> tags;
  std::vector<std::string> images;
  std::optional<std::string> platform;
  std::optional<std::string> source_url;
  std::optional<std::string> sample_date;
  int64_t is_featured = 0;
  int64_t created_at = 0;

  bool operator==(const ArchiveSampleRecord&) const = default;

  static constexpr std::string_view record_name = "ArchiveSampleRecord";
  template <class Self = ArchiveSampleRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("profileId", &Self::profile_id),
        field("title", &Self::title),
        field("content", &Self::content),
        field("excerpt", &Self::excerpt),
        field("tags", &Self::tags),
        field("images", &Self::images),
        field("platform", &Self::platform),
        field("sourceUrl", &Self::source_url),
        field("sampleDate", &Self::sample_date),
        field("isFeatured", &Self::is_featured),
        field("createdAt", &Self::created_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<ArchiveProfileRecord>;
extern template struct Codec<ArchiveSampleRecord>;

}  // namespace zarvo
