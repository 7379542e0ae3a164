// The part of a GitHub release description that the plugin installer reads:
// the release's downloadable files. Read from the whole answer text with
// `read_record_text` (nothing but whitespace may follow the value).
#pragma once

#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// One downloadable file; both members required, other keys skipped.
struct GitHubReleaseAsset {
  std::string name;
  std::string browser_download_url;

  bool operator==(const GitHubReleaseAsset&) const = default;

  static constexpr std::string_view record_name = "GitHubReleaseAsset";
  template <class Self = GitHubReleaseAsset>
  static constexpr auto record_fields() {
    return std::tuple{
        field("name", &Self::name),
        field("browser_download_url", &Self::browser_download_url),
    };
  }
};

// A release without "assets" has no files; "assets": null is refused.
struct GitHubReleaseResponse {
  std::vector<GitHubReleaseAsset> assets;

  bool operator==(const GitHubReleaseResponse&) const = default;

  static constexpr std::string_view record_name = "GitHubReleaseResponse";
  static constexpr bool record_defaults = true;
  template <class Self = GitHubReleaseResponse>
  static constexpr auto record_fields() {
    return std::tuple{field("assets", &Self::assets)};
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<GitHubReleaseAsset>;
extern template struct Codec<GitHubReleaseResponse>;

}  // namespace zarvo
