// AdvisorTemplateRecord: a ready-made advisor description shipped among the
// prompt resources ("runtime/advisors/templates/*.json"), and their listing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "records/record.h"

namespace zarvo {

struct AdvisorTemplateRecord {
  std::string id;
  std::string name;
  std::string avatar;
  std::string description;
  std::string category;
  std::vector<std::string> tags;
  std::string personality;
  std::string system_prompt;
  std::optional<std::string> knowledge_language;

  bool operator==(const AdvisorTemplateRecord&) const = default;

  static constexpr std::string_view record_name = "AdvisorTemplateRecord";
  template <class Self = AdvisorTemplateRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id, kDefault),
        field("name", &Self::name),
        field("avatar", &Self::avatar, kDefault),
        field("description", &Self::description, kDefault),
        field("category", &Self::category, kDefault),
        field("tags", &Self::tags, kDefault),
        field("personality", &Self::personality, kDefault),
        field("systemPrompt", &Self::system_prompt, kDefault),
        field("knowledgeLanguage", &Self::knowledge_language),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<AdvisorTemplateRecord>;

// The "runtime/advisors/templates" folders of `resource_dirs` that exist, in order.
std::vector<std::filesystem::path> advisor_template_dirs(const std::vector<std::filesystem::path>& resource_dirs);

// Every template of those folders, normalised, one per id (a later file
// wins), sorted by name then id; the first unreadable or malformed file
// fails the whole listing.
Result<Json> list_advisor_templates_in(const std::vector<std::filesystem::path>& resource_dirs);

// The same over the program's prompt resource folders.
Result<Json> list_advisor_templates();

}  // namespace zarvo
