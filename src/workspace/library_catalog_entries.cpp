// The lenient readers of the subject and cover catalog elements.
#include "workspace/library_catalog_entries.h"

#include <system_error>

#include "helpers/record_path.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/subject_rules.h"
#include "workspace/folder_fields.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

template <class T>
std::vector<T> read_elements(const Json& entry, std::string_view key, std::optional<T> (*reader)(const Json&)) {
  std::vector<T> out;
  const Json* list = first_present_member(entry, {key});
  if (!list || !list->is_array()) return out;
  for (const Json& element : *list)
    if (auto read = reader(element)) out.push_back(std::move(*read));
  return out;
}

}  // namespace

std::optional<SubjectAttribute> parse_catalog_attribute(const Json& entry) {
  auto key = folder_text(entry, {"key"});
  if (!key) return std::nullopt;
  return SubjectAttribute{*key, folder_text_or(entry, {"value"}, "")};
}

std::optional<SubjectSku> parse_catalog_sku(const Json& entry) {
  auto name = folder_text(entry, {"name"});
  if (!name || is_blank(*name)) return std::nullopt;
  std::string id = trim_text(folder_text_or(entry, {"id"}, ""));
  if (id.empty()) id = "sku-" + now_millis_text();
  return SubjectSku{id, trim_text(*name),
                    read_elements<SubjectAttribute>(entry, "attributes", parse_catalog_attribute)};
}

std::optional<SubjectRecord> parse_catalog_subject(const Json& entry, const fs::path& catalog_dir) {
  auto id = folder_text(entry, {"id"});
  if (!id) return std::nullopt;
  SubjectRecord s;
  s.id = *id;
  s.name = folder_text_or(entry, {"name"}, "未命名主体");
  s.category_id = folder_text(entry, {"categoryId", "category_id"});
  s.description = folder_text(entry, {"description"});
  s.tags = folder_text_list(entry, {"tags"});
  s.attributes = read_elements<SubjectAttribute>(entry, "attributes", parse_catalog_attribute);
  s.image_paths = folder_text_list(entry, {"imagePaths"});
  s.voice_path = folder_text(entry, {"voicePath"});
  s.video_path = folder_text(entry, {"videoPath"});
  s.voice_script = folder_text(entry, {"voiceScript", "voice_script"});
  s.voice = folder_json(entry, {"voice"});
  if (s.voice && s.voice->is_null()) s.voice.reset();
  s.brand_id = folder_text(entry, {"brandId", "brand_id"});
  s.skus = read_elements<SubjectSku>(entry, "skus", parse_catalog_sku);
  s.created_at = folder_time(entry, {"createdAt", "created_at"});
  s.updated_at = folder_time(entry, {"updatedAt", "updated_at"});
  fill_subject_derived_fields(s, catalog_dir);
  return s;
}

std::optional<SubjectCategory> parse_catalog_category(const Json& entry) {
  auto id = folder_text(entry, {"id"});
  if (!id) return std::nullopt;
  return SubjectCategory{*id, folder_text_or(entry, {"name"}, "未命名分类"),
                         folder_time(entry, {"createdAt", "created_at"}),
                         folder_time(entry, {"updatedAt", "updated_at"})};
}

std::optional<CoverAssetRecord> cover_asset_from_catalog_entry(const Json& entry, const fs::path& cover_dir) {
  auto id = folder_text(entry, {"id"});
  if (!id) return std::nullopt;
  CoverAssetRecord r;
  r.id = *id;
  r.title = folder_text(entry, {"title"});
  r.template_name = folder_text(entry, {"templateName", "template_name"});
  r.prompt = folder_text(entry, {"prompt"});
  r.provider = folder_text(entry, {"provider"});
  r.provider_template = folder_text(entry, {"providerTemplate", "provider_template"});
  r.model = folder_text(entry, {"model"});
  r.aspect_ratio = folder_text(entry, {"aspectRatio", "aspect_ratio"});
  r.size = folder_text(entry, {"size"});
  r.quality = folder_text(entry, {"quality"});
  r.relative_path = folder_text(entry, {"relativePath", "relative_path"});
  r.updated_at = folder_time(entry, {"updatedAt", "updated_at"});
  // The cover's file is a place inside the workspace around the cover
  // folder; one outside is never looked at.
  const Result<fs::path> inner =
      r.relative_path ? record_path_inside(cover_dir.parent_path(), *r.relative_path, cover_dir.filename())
                      : Result<fs::path>(Error{kRecordPathOutsideText});
  if (inner.ok()) {
    std::string file = (cover_dir.parent_path() / *inner).string();
    r.preview_url = path_to_file_url(file);
    // What stands at the name, a link as the link, with no link on the way
    // followed.
    r.exists = entry_at_real_path(fs::path(file).lexically_normal()).has_value();
  }
  return r;
}

}  // namespace zarvo
