// The subject library's rules that need no store and no file: the derived
// path fields of a subject, the character categories kept out of sight, the
// catalog entry written for a subject, the product and brand binding rules and
// the names that may stand for a subject's folder.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "records/subject_mutation_records.h"
#include "records/subject_records.h"

namespace zarvo {

// Fills the seven derived fields (absolute paths and file URLs of the images,
// the voice sample and the video) from the stored relative paths; the subject's
// folder is `library_dir` joined with its id. Each is a place inside the
// workspace around `library_dir` (`record_path_inside`): one outside has an
// empty path and no URL. The disk is not looked at.
void fill_subject_derived_fields(SubjectRecord& subject, const std::filesystem::path& library_dir);

// "角色" or "人物" once white space at both ends is removed.
bool is_character_category_name(std::string_view name);
bool is_character_category(const SubjectCategory& category);
std::vector<SubjectCategory> visible_subject_categories(const std::vector<SubjectCategory>& categories);
std::set<std::string> character_category_ids(const std::vector<SubjectCategory>& categories);

// Category names compared as the library does: same bytes once A-Z are
// lower-cased.
bool category_names_equal(std::string_view a, std::string_view b);

// The subject's object in "catalog.json": the stored fields only (no derived
// ones), `brandId` null and `skus` [] when there are none.
Json subject_catalog_entry(const SubjectRecord& subject);

// None when the request's brand and SKUs suit its category, else the refusal.
std::optional<std::string> validate_subject_asset_binding(const SubjectMutationInput& input,
                                                          const std::vector<SubjectCategory>& categories,
                                                          const std::vector<SubjectRecord>& subjects);

// Not empty, not "." or "..", and no "/", "\" or ":": one folder directly
// inside the library folder.
bool is_plain_folder_name(std::string_view id);

}  // namespace zarvo
