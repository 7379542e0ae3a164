// The cover template catalog, its images and its channels.
#include "media/cover_templates.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

constexpr std::string_view kCatalogName = "catalog.json";

fs::path catalog_file(const HeldFolder& templates) { return templates.shown(kCatalogName); }

// The cover folder and its templates folder, held beneath the workspace
// root with no link on the way.
struct TemplateFolders {
  HeldFolder cover;
  HeldFolder templates;
};

Result<TemplateFolders> template_folders(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder cover, held_workspace_folder(state, "cover"));
  ZARVO_TRY_ASSIGN(HeldFolder templates, cover.folder("templates", true));
  return TemplateFolders{std::move(cover), std::move(templates)};
}

// Reads the catalog; a file that exists but does not parse is moved aside
// ("<name>.corrupt-<millis>"), so the next write never silently replaces
// it. A link in its place is refused.
Result<CoverTemplateCatalog> load_cover_templates(const HeldFolder& templates) {
  CoverTemplateCatalog catalog;
  if (!templates.entry(kCatalogName)) return catalog;
  auto text = templates.read_file(kCatalogName, kMaxReadFileBytes);
  if (!text.ok() && text.error_kind() == ErrorKind::Refused) return std::move(text).take_error();
  std::optional<Json> value = text.ok() && *text ? parse_json_value(**text) : std::nullopt;
  if (!value || !value->is_object()) {
    ZARVO_TRY_STATUS(templates.rename(kCatalogName, std::string(kCatalogName) + ".corrupt-" + now_millis_text()));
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

Status write_cover_templates(const HeldFolder& templates, const CoverTemplateCatalog& catalog) {
  Json list = Json::array();
  for (const auto& t : catalog.templates) list.push_back(record_to_value(t));
  for (const auto& entry : catalog.unreadable) list.push_back(entry);
  return templates.write_file(kCatalogName, json_pretty_text(Json{{"templates", std::move(list)}, {"version", 1}}));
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
  ZARVO_TRY_ASSIGN(TemplateFolders folders, template_folders(state));
  auto catalog_lock = lock_path(catalog_file(folders.templates));
  ZARVO_TRY_ASSIGN(CoverTemplateCatalog catalog, load_cover_templates(folders.templates));
  return change(folders, catalog);
}

}  // namespace

Result<fs::path> cover_templates_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(TemplateFolders folders, template_folders(state));
  return folders.templates.path();
}

Result<StoredTemplateImage> import_template_image(AppState& state, std::string_view source, std::string_view hint) {
  ZARVO_TRY_ASSIGN(TemplateFolders folders, template_folders(state));
  ZARVO_TRY_ASSIGN(HeldFolder assets, folders.templates.folder("assets", true));
  const fs::path cover_dir = folders.cover.path();
  std::string text = trim_text(source);
  if (text.empty()) return Error{"缺少模板图"};
  std::error_code ec;
  auto candidate = asset_url_to_local_path(text);
  bool remote = starts_with(text, "data:") || starts_with(text_ascii_lower(text), "http://") ||
                starts_with(text_ascii_lower(text), "https://");
  // Only a file that file references may reach is copied (never the store
  // or key files), and the copy is made from what was opened and judged; a
  // local name with nothing there is left to the picture loader's answer.
  std::optional<Result<OpenedFile>> local;
  if (!remote && candidate) {
    local = open_confined_file(state, resolve_stored_path(candidate->string()));
    if (!local->ok() && local->error_kind() == ErrorKind::NotFound) local.reset();
  }
  if (local) {
    fs::path resolved = resolve_stored_path(candidate->string());
    ZARVO_TRY_ASSIGN(OpenedFile opened, std::move(*local));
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
    // on), created empty and exclusively beneath the folder held, which the
    // copy then fills.
    const std::string stem = hint_stem(hint, fallback);
    const int64_t start = now_millis();
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::string name = stem + "-" + std::to_string(start + attempt) + "." + extension;
      Result<OwnedFd> claimed = assets.open_file(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (!claimed.ok() && claimed.error_kind() != ErrorKind::Refused && assets.entry(name)) continue;
      if (!claimed.ok()) return std::move(claimed).take_error();
      if (Status copied = copy_opened_into(opened, claimed->fd); !copied.ok()) {
        (void)assets.remove(name);
        return std::move(copied).take_error();
      }
      const fs::path target = assets.shown(name);
      auto relative = relative_to_workspace(cover_dir, target);
      if (!relative) return Error{"模板图路径无效"};
      return StoredTemplateImage{*relative, path_to_file_url(target.string())};
    }
    return Error{"could not choose a new file name in " + assets.path().string()};
  }
  ZARVO_TRY_ASSIGN(fs::path loaded, load_image_source(text, assets));
  fs::path resolved = fs::weakly_canonical(resolve_stored_path(loaded.string()), ec);
  auto relative = relative_to_workspace(fs::weakly_canonical(cover_dir, ec), resolved);
  if (!relative || relative->empty()) return Error{"模板图路径无效"};
  return StoredTemplateImage{*relative, path_to_file_url(resolved.string())};
}

namespace {

// The files below `folder` (shown relative to the templates folder as
// `inner`) that no template names, removed beneath it: a link among them
// goes as the link itself, and no folder that is a link is walked.
Status prune_beneath(const HeldFolder& folder, const fs::path& inner, const fs::path& cover_dir,
                     const std::set<std::string>& referenced) {
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, folder.entries());
  for (const FolderEntry& entry : entries) {
    if (S_ISDIR(entry.info.st_mode)) {
      ZARVO_TRY_ASSIGN(HeldFolder below, folder.folder(entry.name));
      ZARVO_TRY_STATUS(prune_beneath(below, inner / entry.name, cover_dir, referenced));
      continue;
    }
    if (entry.name == kCatalogName) continue;
    auto relative = relative_to_workspace(cover_dir, folder.shown(entry.name));
    if (!relative || referenced.count(*relative)) continue;
    ZARVO_TRY_STATUS(folder.remove(entry.name));
  }
  return ok_status();
}

Status prune_template_images(const TemplateFolders& folders, const std::vector<CoverTemplateRecord>& templates) {
  std::set<std::string> referenced;
  for (const auto& t : templates) {
    if (t.template_image_path) referenced.insert(replace_all(*t.template_image_path, "\\", "/"));
    for (const auto& p : t.reference_image_paths) referenced.insert(replace_all(p, "\\", "/"));
  }
  return prune_beneath(folders.templates, fs::path(), folders.cover.path(), referenced);
}

}  // namespace

Status prune_template_images(AppState& state, const std::vector<CoverTemplateRecord>& templates) {
  ZARVO_TRY_ASSIGN(TemplateFolders folders, template_folders(state));
  return prune_template_images(folders, templates);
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
  return change_catalog(state, [&](const TemplateFolders& folders, CoverTemplateCatalog& catalog) -> Result<Json> {
    sort_templates(catalog.templates);
    return Json{{"success", true}, {"templates", views_of(catalog.templates, folders.cover.path())}};
  });
}

Result<Json> cover_templates_save(AppState& state, const Json& payload) {
  const Json& input = payload.is_object() && payload.contains("template") ? payload["template"] : payload;
  return change_catalog(state, [&](const TemplateFolders& folders, CoverTemplateCatalog& catalog) -> Result<Json> {
    const fs::path cover_dir = folders.cover.path();
    ZARVO_TRY_ASSIGN(CoverTemplateRecord record, put_cover_template(state, catalog, input));
    sort_templates(catalog.templates);
    ZARVO_TRY_STATUS(write_cover_templates(folders.templates, catalog));
    ZARVO_TRY_STATUS(prune_template_images(folders, catalog.templates));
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
  return change_catalog(state, [&](const TemplateFolders& folders, CoverTemplateCatalog& catalog) -> Result<Json> {
    if (std::erase_if(catalog.templates, [&](const auto& t) { return t.id == *id; }) == 0) return refusal("模板不存在");
    ZARVO_TRY_STATUS(write_cover_templates(folders.templates, catalog));
    ZARVO_TRY_STATUS(prune_template_images(folders, catalog.templates));
    return Json{{"success", true}, {"templates", views_of(catalog.templates, folders.cover.path())}};
  });
}

Result<Json> cover_templates_import_legacy(AppState& state, const Json& payload) {
  const std::vector<Json> list = template_request(payload).templates;
  if (list.empty()) return Json{{"success", true}, {"imported", 0}, {"templates", Json::array()}};
  return change_catalog(state, [&](const TemplateFolders& folders, CoverTemplateCatalog& catalog) -> Result<Json> {
    int64_t imported = 0;
    for (const Json& input : list) {
      ZARVO_TRY_STATUS(put_cover_template(state, catalog, input));
      ++imported;
    }
    sort_templates(catalog.templates);
    ZARVO_TRY_STATUS(write_cover_templates(folders.templates, catalog));
    ZARVO_TRY_STATUS(prune_template_images(folders, catalog.templates));
    return Json{{"success", true},
                {"imported", imported},
                {"templates", views_of(catalog.templates, folders.cover.path())}};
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
