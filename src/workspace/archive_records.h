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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &ArchiveProfileRecord::id),
        field("name", &ArchiveProfileRecord::name),
        field("platform", &ArchiveProfileRecord::platform),
        field("goal", &ArchiveProfileRecord::goal),
        field("domain", &ArchiveProfileRecord::domain),
        field("audience", &ArchiveProfileRecord::audience),
        field("toneTags", &ArchiveProfileRecord::tone_tags),
        field("createdAt", &ArchiveProfileRecord::created_at),
        field("updatedAt", &ArchiveProfileRecord::updated_at),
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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &ArchiveSampleRecord::id),
        field("profileId", &ArchiveSampleRecord::profile_id),
        field("title", &ArchiveSampleRecord::title),
        field("content", &ArchiveSampleRecord::content),
        field("excerpt", &ArchiveSampleRecord::excerpt),
        field("tags", &ArchiveSampleRecord::tags),
        field("images", &ArchiveSampleRecord::images),
        field("platform", &ArchiveSampleRecord::platform),
        field("sourceUrl", &ArchiveSampleRecord::source_url),
        field("sampleDate", &ArchiveSampleRecord::sample_date),
        field("isFeatured", &ArchiveSampleRecord::is_featured),
        field("createdAt", &ArchiveSampleRecord::created_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<ArchiveProfileRecord>;
extern template struct Codec<ArchiveSampleRecord>;

}  // namespace zarvo
