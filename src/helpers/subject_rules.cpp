// The subject library's pure rules.
#include "helpers/subject_rules.h"

#include "helpers/record_path.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "json/json_optional.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// A subject's file the catalog names is a place inside the workspace around
// the library folder, read in the subject's folder; one outside is none ("").
std::string absolute_text(const fs::path& library_dir, const fs::path& subject, const std::string& stored) {
  const fs::path root = library_dir.parent_path();
  Result<fs::path> inner = record_path_inside(root, stored, library_dir.filename() / subject);
  return inner.ok() ? (root / *inner).string() : std::string();
}

std::optional<std::string> preview_url_of(const std::string& absolute) {
  if (absolute.empty()) return std::nullopt;
  return path_to_file_url(absolute);
}

Json attributes_value(const std::vector<SubjectAttribute>& attributes) {
  Json list = Json::array();
  for (const auto& a : attributes) list.push_back(Json{{"key", a.key}, {"value", a.value}});
  return list;
}

const SubjectCategory* category_by_id(const std::vector<SubjectCategory>& categories, std::string_view id) {
  for (const auto& c : categories)
    if (c.id == id) return &c;
  return nullptr;
}

bool category_named(const SubjectCategory* category, std::string_view name) {
  return category && trim_view(category->name) == name;
}

}  // namespace

void fill_subject_derived_fields(SubjectRecord& subject, const fs::path& library_dir) {
  const fs::path folder(subject.id);
  subject.absolute_image_paths.clear();
  subject.preview_urls.clear();
  for (const auto& p : subject.image_paths) {
    subject.absolute_image_paths.push_back(absolute_text(library_dir, folder, p));
    subject.preview_urls.push_back(preview_url_of(subject.absolute_image_paths.back()).value_or(""));
  }
  subject.primary_preview_url = subject.preview_urls.empty() || subject.preview_urls.front().empty()
                                    ? std::nullopt
                                    : std::optional<std::string>(subject.preview_urls.front());
  subject.absolute_voice_path.reset();
  subject.voice_preview_url.reset();
  if (subject.voice_path) {
    if (std::string voice = absolute_text(library_dir, folder, *subject.voice_path); !voice.empty()) {
      subject.absolute_voice_path = voice;
      subject.voice_preview_url = preview_url_of(voice);
    }
  }
  subject.absolute_video_path.reset();
  subject.video_preview_url.reset();
  if (subject.video_path) {
    if (std::string video = absolute_text(library_dir, folder, *subject.video_path); !video.empty()) {
      subject.absolute_video_path = video;
      subject.video_preview_url = preview_url_of(video);
    }
  }
}

bool is_character_category_name(std::string_view name) {
  std::string_view t = trim_view(name);
  return t == "角色" || t == "人物";
}

bool is_character_category(const SubjectCategory& category) { return is_character_category_name(category.name); }

std::vector<SubjectCategory> visible_subject_categories(const std::vector<SubjectCategory>& categories) {
  std::vector<SubjectCategory> out;
  for (const auto& c : categories)
    if (!is_character_category(c)) out.push_back(c);
  return out;
}

std::set<std::string> character_category_ids(const std::vector<SubjectCategory>& categories) {
  std::set<std::string> ids;
  for (const auto& c : categories)
    if (is_character_category(c)) ids.insert(c.id);
  return ids;
}

bool category_names_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text_ascii_lower(a) == text_ascii_lower(b);
}

Json subject_catalog_entry(const SubjectRecord& s) {
  Json skus = Json::array();
  for (const auto& sku : s.skus)
    skus.push_back(Json{{"attributes", attributes_value(sku.attributes)}, {"id", sku.id}, {"name", sku.name}});
  return Json{
      {"attributes", attributes_value(s.attributes)},
      {"brandId", text_or_null(s.brand_id)},
      {"categoryId", text_or_null(s.category_id)},
      {"createdAt", s.created_at},
      {"description", text_or_null(s.description)},
      {"id", s.id},
      {"imagePaths", s.image_paths},
      {"name", s.name},
      {"skus", std::move(skus)},
      {"tags", s.tags},
      {"updatedAt", s.updated_at},
      {"videoPath", text_or_null(s.video_path)},
      {"voice", s.voice ? *s.voice : Json(nullptr)},
      {"voicePath", text_or_null(s.voice_path)},
      {"voiceScript", text_or_null(s.voice_script)},
  };
}

std::optional<std::string> validate_subject_asset_binding(const SubjectMutationInput& input,
                                                          const std::vector<SubjectCategory>& categories,
                                                          const std::vector<SubjectRecord>& subjects) {
  const SubjectCategory* category = input.category_id ? category_by_id(categories, *input.category_id) : nullptr;
  std::string brand = input.brand_id ? trim_text(*input.brand_id) : std::string();
  if (category_named(category, "商品")) {
    if (brand.empty()) return std::nullopt;
    const SubjectRecord* brand_subject = nullptr;
    for (const auto& s : subjects)
      if (s.id == brand) {
        brand_subject = &s;
        break;
      }
    if (!brand_subject) return "绑定的品牌不存在";
    const SubjectCategory* brand_category =
        brand_subject->category_id ? category_by_id(categories, *brand_subject->category_id) : nullptr;
    if (!category_named(brand_category, "品牌")) return "商品只能绑定品牌类资产";
    if (input.id && *input.id == brand) return "商品不能绑定自身为品牌";
    return std::nullopt;
  }
  if (!brand.empty()) return "只有商品资产可以绑定品牌";
  if (input.skus)
    for (const auto& sku : *input.skus)
      if (!is_blank(sku.name)) return "只有商品资产可以创建 SKU";
  return std::nullopt;
}

bool is_plain_folder_name(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find_first_of("/\\:") == std::string_view::npos;
}

}  // namespace zarvo
