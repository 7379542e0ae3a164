// The skill marketplace: the registry's entries, the two channel requests,
// and the registry download (https on every hop, bounded in time and size).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "records/record.h"

namespace zarvo {

struct QuendaSkillMarketplaceEntry {
  std::string id;
  std::string name;
  std::string author;
  std::string description;
  std::string repo;

  static constexpr std::string_view record_name = "QuendaSkillMarketplaceEntry";
  template <class Self = QuendaSkillMarketplaceEntry>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("id", &R::id), field("name", &R::name), field("author", &R::author),
                      field("description", &R::description), field("repo", &R::repo)};
  }
};

// Both requests are read from an object or a list; the list may stop early,
// and its missing trailing items count as absent.
struct QuendaSkillMarketplaceRequest {
  std::optional<std::string> url;

  static constexpr std::string_view record_name = "QuendaSkillMarketplaceRequest";
  template <class Self = QuendaSkillMarketplaceRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("url", &Self::url, kDefault)};
  }
};

struct QuendaSkillMarketInstallRequest {
  std::optional<std::string> slug;
  std::optional<std::string> id;
  std::optional<std::string> repo;
  std::optional<std::string> ref_name;
  std::optional<std::string> ref;

  static constexpr std::string_view record_name = "QuendaSkillMarketInstallRequest";
  template <class Self = QuendaSkillMarketInstallRequest>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{field("slug", &R::slug, kDefault), field("id", &R::id, kDefault),
                      field("repo", &R::repo, kDefault), field("refName", &R::ref_name, kDefault),
                      field("ref", &R::ref, kDefault)};
  }
};

inline constexpr const char* kDefaultSkillMarketplaceRegistryUrl =
    "https://raw.githubusercontent.com/Tallix/Quenda-release/main/community-skills.json";
inline constexpr size_t kMaxRegistryBytes = 4 * 1024 * 1024;

struct SkillMarketplaceRegistry {
  std::string url;
  std::vector<QuendaSkillMarketplaceEntry> entries;
};

// GitHub's raw, web or API host over https, or http on 127.0.0.1 (tests).
bool is_allowed_registry_url(std::string_view url);

// The entries of a registry text (a JSON array of objects or five-text arrays).
Result<std::vector<QuendaSkillMarketplaceEntry>> parse_skill_marketplace_registry(std::string_view text);

// Downloads the registry at `url` (trimmed; blank means `default_url`).
Result<SkillMarketplaceRegistry> fetch_skill_marketplace_registry(const std::optional<std::string>& url,
                                                                  const std::string& default_url);

// A marketplace entry names a git repository, never a folder on this disk.
bool is_git_repository_source(std::string_view repo);

extern template struct Codec<QuendaSkillMarketplaceEntry>;
extern template struct Codec<QuendaSkillMarketplaceRequest>;
extern template struct Codec<QuendaSkillMarketInstallRequest>;

}  // namespace zarvo
