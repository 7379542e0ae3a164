// The cover template catalog, its images and its channels.
#include "media/cover_templates.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/path_lock.h"
#include "helpers/request_payload.h"
#include "helpers/stored_path.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "file_refs/asset_url.h"
#include "json/json_optional.h"
#include "media/image_source.h"
#include "media/media_catalog.h"

namespace zarvo {

template struct Codec<CoverTemplateRecord>;

namespace fs = std::filesystem;

namespace {

Json refusal(std::string_view text) { return Json{{"success", false}, {"error", text}}; }

fs::path catalog_file(const fs::path& templates_dir) { return templates_dir / "catalog.json"; }

// Reads the catalog; a file that exists but does not parse is moved aside,
// so the next write never silently replaces it.
Result<CoverTemplateCatalog> load_cover_templates(const fs::path& templates_dir) {
  CoverTemplateCatalog catalog;
  fs::path file = catalog_file(templates_dir);
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return catalog;
  auto text = read_file_text(file);
  std::optional<Json> value = text.ok() ? parse_json_value(text.value()) : std::nullopt;
  if (!value || !value->is_object()) {
    ZARVO_TRY_STATUS(move_aside_corrupt(file));
    return catalog;
  }
  const Json* list = find_member(*value, "templates");
  if (!list || !list->is_array()) return catalog;
  for (const Json& entry : *list) {
    auto record = read_record_value<CoverTemplateRecord>(entry);
    if (record.ok()) catalog.templates.push_back(std::move(record).value());
    else catalog.unreadable.push_back(entry);
  }
  return catalog;
}

Status write_cover_templates(const fs::path& templates_dir, const CoverTemplateCatalog& catalog) {
  Json list = Json::array();
  for (const auto& t : catalog.templates) list.push_back(record_to_value(t));
  for (const auto& entry : catalog.unreadable) list.push_back(entry);
  return save_json_file(catalog_file(templates_dir), Json{{"templates", std::move(list)}, {"version", 1}});
}

void sort_templates(std::vector<CoverTemplateRecord>& templates) {
  std::stable_sort(templates.begin(), templates.end(),
                   [](const auto& a, const auto& b) { return a.updated_at > b.updated_at; });
}

std::string file_url_in(const fs::path& cover_dir, const std::string& relative) {
  return path_to_file_url((cover_dir / relative).string());
}

Json views_of(const std::vector<CoverTemplateRecord>& templates, const fs::path& cover_dir) {
  Json list = Json::array();
  for (const auto& t : templates) list.push_back(cover_template_view(t, cover_dir));
  return list;
}

// The stem of a copied image's name: the hint's last component without its
// extension, every character but [A-Za-z0-9_-] a "-", "-" trimmed.
std::string hint_stem(std::string_view hint, const std::string& fallback) {
  std::string trimmed = trim_text(hint);
  if (trimmed.empty()) return fallback;
  std::string text = replace_all(trimmed, "\\", "/");
  text = text.substr(text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1);
  size_t dot = text.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? text : text.substr(0, dot);
  if (stem.empty()) stem = "template";
  std::string out;
  for (unsigned char c : stem) {
    bool keep = std::isalnum(c) || c == '_' || c == '-';
    if (keep) out.push_back(static_cast<char>(c));
    else if (c < 0x80 || (c & 0xC0) != 0x80) out.push_back('-');
  }
  size_t first = out.find_first_not_of('-');
  if (first == std::string::npos) return fallback;
  out = out.substr(first, out.find_last_not_of('-') - first + 1);
  return out;
}

std::optional<int64_t> integer_member(const Json& input, std::string_view key) {
  const Json* value = find_member(input, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return value->get<int64_t>();
}

// One read-change-write of the catalog under its lock.
template <class Change>
Result<Json> change_catalog(AppState& state, Change change) {
  ZARVO_TRY_ASSIGN(fs::path templates_dir, cover_templates_dir(state));
  auto catalog_lock = lock_path(catalog_file(templates_dir));
  ZARVO_TRY_ASSIGN(CoverTemplateCatalog catalog, load_cover_templates(templates_dir));
  return change(templates_dir, catalog);
}

}  // namespace

Result<fs::path> cover_templates_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path cover_dir, workspace_cover_dir(state));
  return ensure_dir(cover_dir / "templates");
}

Result<StoredTemplateImage> import_template_image(AppState& state, std::string_view source, std::string_view hint) {
  ZARVO_TRY_ASSIGN(fs::path cover_dir, workspace_cover_dir(state));
  ZARVO_TRY_ASSIGN(fs::path templates_dir, cover_templates_dir(state));
  ZARVO_TRY_ASSIGN(fs::path assets_dir, ensure_dir(templates_dir / "assets"));
  std::string text = trim_text(source);
  if (text.empty()) return Error{"缺少模板图"};
  std::error_code ec;
  auto candidate = asset_url_to_local_path(text);
  bool remote = starts_with(text, "data:") || starts_with(text_ascii_lower(text), "http://") ||
                starts_with(text_ascii_lower(text), "https://");
  if (!remote && candidate && fs::exists(*candidate, ec)) {
    fs::path resolved = resolve_stored_path(candidate->string());
    // Only a file that file references may reach is copied (never the store
    // or key files), and the copy is made from what was opened and judged.
    ZARVO_TRY_ASSIGN(OpenedFile opened, open_confined_file(state, resolved));
    const fs::path real = opened.real_path;
    fs::path real_cover = fs::weakly_canonical(cover_dir, ec);
    if (auto inside = relative_to_workspace(real_cover, real); inside && !inside->empty())
      return StoredTemplateImage{*inside, path_to_file_url(real.string())};
    std::string extension = text_ascii_lower(trim_text(resolved.extension().string()));
    while (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    if (extension.empty()) extension = "png";
    std::string fallback = "template-" + now_millis_text();
    // The template image and the reference images of one save share the stem
    // and often the millisecond: each takes a name of its own (the count moves
    // on), created empty and exclusively, which the copy then fills.
    const std::string stem = hint_stem(hint, fallback);
    const int64_t start = now_millis();
    ZARVO_TRY_ASSIGN(fs::path target, claim_new_file(assets_dir, [&](int attempt) {
                       return stem + "-" + std::to_string(start + attempt) + "." + extension;
                     }));
    if (Status copied = copy_opened_file(opened, target); !copied.ok()) {
      std::error_code ignored;
      fs::remove(target, ignored);
      return std::move(copied).take_error();
    }
    auto relative = relative_to_workspace(cover_dir, target);
    if (!relative) return Error{"模板图路径无效"};
    return StoredTemplateImage{*relative, path_to_file_url(target.string())};
  }
  ZARVO_TRY_ASSIGN(fs::path loaded, load_image_source(text, assets_dir));
  fs::path resolved = fs::weakly_canonical(resolve_stored_path(loaded.string()), ec);
  auto relative = relative_to_workspace(fs::weakly_canonical(cover_dir, ec), resolved);
  if (!relative || relative->empty()) return Error{"模板图路径无效"};
  return StoredTemplateImage{*relative, path_to_file_url(resolved.string())};
}

Status prune_template_images(AppState& state, const std::vector<CoverTemplateRecord>& templates) {
  ZARVO_TRY_ASSIGN(fs::path cover_dir, workspace_cover_dir(state));
  ZARVO_TRY_ASSIGN(fs::path templates_dir, cover_templates_dir(state));
  std::set<std::string> referenced;
  for (const auto& t : templates) {
    if (t.template_image_path) referenced.insert(replace_all(*t.template_image_path, "\\", "/"));
    for (const auto& p : t.reference_image_paths) referenced.insert(replace_all(p, "\\", "/"));
  }
  std::error_code ec;
  fs::recursive_directory_iterator it(templates_dir, ec), end;
  if (ec) return Error{io_error_text(ec)};
  std::vector<fs::path> doomed;
  for (; it != end; it.increment(ec)) {
    if (ec) return Error{io_error_text(ec)};
    if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
    if (it->path().filename() == "catalog.json") continue;
    auto relative = relative_to_workspace(cover_dir, it->path());
    if (!relative || referenced.count(*relative)) continue;
    doomed.push_back(it->path());
  }
  for (const auto& path : doomed) {
    fs::remove(path, ec);  // a link goes as a link
    if (ec) return Error{io_error_text(ec)};
  }
  return ok_status();
}

Result<CoverTemplateRecord> build_cover_template_record(AppState& state, const Json& input,
                                                        const std::optional<CoverTemplateRecord>& existing) {
  CoverTemplateRecord r;
  auto text = [&](std::string_view key) { return json_non_empty_string(input, key); };
  r.id = text("id").value_or(existing ? existing->id : timestamped_id("cover-template"));
  auto name = text("name");
  if (!name) return Error{"模板名称不能为空"};
  r.name = *name;
  if (auto image = text("templateImage")) {
    ZARVO_TRY_ASSIGN(StoredTemplateImage stored, import_template_image(state, *image, r.name));
    r.template_image_path = stored.relative_path;
  } else if (existing) {
    r.template_image_path = existing->template_image_path;
  }
  const Json* refs = find_member(input, "referenceImages");
  if (refs && refs->is_array()) {
    for (const Json& ref : *refs) {
      auto source = json_self_text(ref);
      if (!source) continue;
      ZARVO_TRY_ASSIGN(StoredTemplateImage stored, import_template_image(state, *source, r.name));
      r.reference_image_paths.push_back(stored.relative_path);
    }
  } else if (existing) {
    r.reference_image_paths = existing->reference_image_paths;
  }
  r.count = std::clamp<int64_t>(integer_member(input, "count").value_or(existing ? existing->count : 1), 1, 4);
  r.style_hint = text("styleHint").value_or(existing ? existing->style_hint : "");
  r.title_guide = text("titleGuide").value_or(existing ? existing->title_guide : "");
  if (input.is_object() && input.contains("promptSwitches")) r.prompt_switches = input["promptSwitches"];
  else if (existing) r.prompt_switches = existing->prompt_switches;
  r.model = text("model").value_or(existing ? existing->model : "gpt-image-1");
  r.quality = text("quality").value_or(existing ? existing->quality : "standard");
  r.updated_at = text("updatedAt").value_or(existing ? existing->updated_at : now_millis_text());
  auto carried = [&](std::string_view key, std::optional<std::string> CoverTemplateRecord::*member) {
    auto value = text(key);
    r.*member = value ? value : (existing ? (*existing).*member : std::nullopt);
  };
  carried("prompt", &CoverTemplateRecord::prompt);
  carried("aspectRatio", &CoverTemplateRecord::aspect_ratio);
  carried("size", &CoverTemplateRecord::size);
  carried("projectId", &CoverTemplateRecord::project_id);
  carried("titlePrefix", &CoverTemplateRecord::title_prefix);
  return r;
}

Json cover_template_view(const CoverTemplateRecord& r, const fs::path& cover_dir) {
  Json refs = Json::array();
  for (const auto& p : r.reference_image_paths) refs.push_back(file_url_in(cover_dir, p));
  Json template_image = r.template_image_path ? Json(file_url_in(cover_dir, *r.template_image_path))
                        : refs.empty()        ? Json(nullptr)
                                              : refs.front();
  return Json{{"id", r.id},
              {"name", r.name},
              {"styleHint", r.style_hint},
              {"titleGuide", r.title_guide},
              {"model", r.model},
              {"quality", r.quality},
              {"count", r.count},
              {"updatedAt", r.updated_at},
              {"promptSwitches", r.prompt_switches ? *r.prompt_switches : Json(nullptr)},
              {"prompt", text_or_null(r.prompt)},
              {"aspectRatio", text_or_null(r.aspect_ratio)},
              {"size", text_or_null(r.size)},
              {"projectId", text_or_null(r.project_id)},
              {"titlePrefix", text_or_null(r.title_prefix)},
              {"templateImage", template_image},
              {"referenceImages", refs}};
}

namespace {

// The template made from `input` in the catalog: in place of the one with its
// id, else added.
Result<CoverTemplateRecord> put_cover_template(AppState& state, CoverTemplateCatalog& catalog, const Json& input) {
  auto id = json_non_empty_string(input, "id");
  auto found = std::find_if(catalog.templates.begin(), catalog.templates.end(),
                            [&](const auto& t) { return id && t.id == *id; });
  std::optional<CoverTemplateRecord> existing;
  if (found != catalog.templates.end()) existing = *found;
  ZARVO_TRY_ASSIGN(CoverTemplateRecord record, build_cover_template_record(state, input, existing));
  if (found != catalog.templates.end()) *found = record;
  else catalog.templates.push_back(record);
  return record;
}

}  // namespace

Result<Json> cover_templates_list(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(fs::path cover_dir, workspace_cover_dir(state));
  return change_catalog(state, [&](const fs::path&, CoverTemplateCatalog& catalog) -> Result<Json> {
    sort_templates(catalog.templates);
    return Json{{"success", true}, {"templates", views_of(catalog.templates, cover_dir)}};
  });
}

Result<Json> cover_templates_save(AppState& state, const Json& payload) {
  const Json& input = payload.is_object() && payload.contains("template") ? payload["template"] : payload;
  ZARVO_TRY_ASSIGN(fs::path cover_dir, workspace_cover_dir(state));
  return change_catalog(state, [&](const fs::path& templates_dir, CoverTemplateCatalog& catalog) -> Result<Json> {
    ZARVO_TRY_ASSIGN(CoverTemplateRecord record, put_cover_template(state, catalog, input));
    sort_templates(catalog.templates);
    ZARVO_TRY_STATUS(write_cover_templates(templates_dir, catalog));
    ZARVO_TRY_STATUS(prune_template_images(state, catalog.templates));
    return Json{{"success", true},
                {"template", cover_template_view(record, cover_dir)},
                {"templates", views_of(catalog.templates, cover_dir)}};
  });
}

namespace {

// What the template channels read: the template to delete, the templates of
// an older version to import, and a template image with its file-name hint.
struct CoverTemplateRequest {
  std::optional<std::string> template_id;
  std::vector<Json> templates;
  std::optional<std::string> image_source;
  std::optional<std::string> file_hint;

  static constexpr std::string_view record_name = "CoverTemplateRequest";
  static constexpr bool record_defaults = true;
  template <class Self = CoverTemplateRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("templateId", &Self::template_id), field("templates", &Self::templates),
                      field("imageSource", &Self::image_source), field("fileHint", &Self::file_hint)};
  }
};

CoverTemplateRequest template_request(const Json& payload) {
  return read_lenient_payload<CoverTemplateRequest>(payload);
}

}  // namespace

Result<Json> cover_templates_delete(AppState& state, const Json& payload) {
  auto id = template_request(payload).template_id;
  if (!id) return refusal("缺少模板 id");
  ZARVO_TRY_ASSIGN(fs::path cover_dir, workspace_cover_dir(state));
  return change_catalog(state, [&](const fs::path& templates_dir, CoverTemplateCatalog& catalog) -> Result<Json> {
    if (std::erase_if(catalog.templates, [&](const auto& t) { return t.id == *id; }) == 0) return refusal("模板不存在");
    ZARVO_TRY_STATUS(write_cover_templates(templates_dir, catalog));
    ZARVO_TRY_STATUS(prune_template_images(state, catalog.templates));
    return Json{{"success", true}, {"templates", views_of(catalog.templates, cover_dir)}};
  });
}

Result<Json> cover_templates_import_legacy(AppState& state, const Json& payload) {
  const std::vector<Json> list = template_request(payload).templates;
  if (list.empty()) return Json{{"success", true}, {"imported", 0}, {"templates", Json::array()}};
  ZARVO_TRY_ASSIGN(fs::path cover_dir, workspace_cover_dir(state));
  return change_catalog(state, [&](const fs::path& templates_dir, CoverTemplateCatalog& catalog) -> Result<Json> {
    int64_t imported = 0;
    for (const Json& input : list) {
      ZARVO_TRY_STATUS(put_cover_template(state, catalog, input));
      ++imported;
    }
    sort_templates(catalog.templates);
    ZARVO_TRY_STATUS(write_cover_templates(templates_dir, catalog));
    ZARVO_TRY_STATUS(prune_template_images(state, catalog.templates));
    return Json{{"success", true}, {"imported", imported}, {"templates", views_of(catalog.templates, cover_dir)}};
  });
}

Result<Json> cover_save_template_image(AppState& state, const Json& payload) {
  CoverTemplateRequest request = template_request(payload);
  const std::optional<std::string>& source = request.image_source;
  if (!source) return refusal("缺少模板图");
  std::string hint = request.file_hint.value_or("template");
  ZARVO_TRY_ASSIGN(StoredTemplateImage stored, import_template_image(state, *source, hint));
  return Json{{"success", true}, {"previewUrl", stored.preview_url}, {"relativePath", stored.relative_path}};
}

}  // namespace zarvo
