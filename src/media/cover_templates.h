// The cover template library of the active space: "cover/templates/catalog.json"
// ({"templates", "version": 1}) and the template images below the cover
// folder. Each change reads, changes and rewrites the catalog under one lock;
// a catalog that does not parse is moved aside before the write, and stored
// entries that do not read are written back unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media/cover_template_record.h"

namespace zarvo {

// The catalog as read: the templates that read, in stored order, and the
// stored entries that do not (kept for the next write).
struct CoverTemplateCatalog {
  std::vector<CoverTemplateRecord> templates;
  std::vector<Json> unreadable;
};

// cover/templates, created.
Result<std::filesystem::path> cover_templates_dir(AppState& state);

struct StoredTemplateImage {
  std::string relative_path;  // below the cover folder, "/" separators
  std::string preview_url;
};

// An image source (a path, file, local-file or asset URL, data URL or web
// address) as a file below the cover folder: one already inside is used in
// place; another local file is copied into templates/assets; a data URL or
// a web address goes through `load_image_source`.
Result<StoredTemplateImage> import_template_image(AppState& state, std::string_view source, std::string_view hint);
// Deletes every file of the templates folder that no template names
// ("catalog.json" stays).
Status prune_template_images(AppState& state, const std::vector<CoverTemplateRecord>& templates);

// The record a template input makes over the stored one with its id.
Result<CoverTemplateRecord> build_cover_template_record(AppState& state, const Json& input,
                                                        const std::optional<CoverTemplateRecord>& existing);
Json cover_template_view(const CoverTemplateRecord& record, const std::filesystem::path& cover_dir);

Result<Json> cover_templates_list(AppState& state, const Json& payload);
Result<Json> cover_templates_save(AppState& state, const Json& payload);
Result<Json> cover_templates_delete(AppState& state, const Json& payload);
Result<Json> cover_templates_import_legacy(AppState& state, const Json& payload);
Result<Json> cover_save_template_image(AppState& state, const Json& payload);

}  // namespace zarvo
