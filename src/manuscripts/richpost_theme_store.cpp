#include "manuscripts/richpost_theme_store.h"

#include <sys/stat.h>

#include <set>

#include "file_refs/opened_files.h"
#include "helpers/folder_beneath.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "manuscripts/richpost_builtin_theme.h"
#include "manuscripts/richpost_held_folders.h"
#include "manuscripts/richpost_slug.h"
#include "manuscripts/richpost_theme_files.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoles[] = {"cover", "body", "ending"};
constexpr const char* kTemplateName = "richpost-theme-template.md";
constexpr const char* kRegistryName = "richpost-themes.json";

bool is_regular(const std::optional<struct stat>& info) { return info && S_ISREG(info->st_mode); }
bool is_folder_entry(const std::optional<struct stat>& info) { return info && S_ISDIR(info->st_mode); }

// The background field of a role: "cover", "ending", and the body for any other name.
template <class Theme>
auto& background_of(Theme& theme, std::string_view role) {
  if (role == "cover") return theme.cover_background_path;
  if (role == "ending") return theme.ending_background_path;
  return theme.body_background_path;
}

Status budget_exceeded() {
  return Status(make_error("theme files exceed " + std::to_string(kMaxRichpostThemeCopyEntries) + " entries or " +
                           std::to_string(kMaxRichpostThemeCopyBytes / (1024 * 1024)) + " MiB"));
}

// The name `name` of the held folder `folder` reaches while it stays open,
// for the theme file readers that take a path: the folder itself is never
// reached by its name again.
fs::path beneath_held(const HeldFolder& folder, const std::string& name) {
  return opened_descriptor_name(folder.fd()) / name;
}

// A theme's background picture: the file its text names, opened beneath the
// content root (its real path there, a regular file), and its bytes when they
// are a picture of at most 8 MiB.
struct ThemePicture {
  fs::path file;
  std::string bytes;
  std::string mime;
};

std::optional<ThemePicture> theme_picture(const fs::path& path, std::string_view text) {
  std::string unified = replace_all(text, "\\", "/");
  if (unified.empty()) return std::nullopt;
  fs::path content_root = find_manuscripts_root(path);
  fs::path given(unified);
  std::vector<fs::path> candidates{content_root / given};
  if (!given.is_absolute()) candidates.push_back(path / given);
  for (const fs::path& candidate : candidates) {
    // What is read is the file opened beneath the content root and judged
    // there: a folder on its way switched for a link leads nowhere, and what
    // is no regular file there is passed over.
    auto opened = open_file_beneath(candidate, {content_root});
    if (!opened.ok()) return std::nullopt;
    if (!*opened) continue;
    auto bytes = read_opened_file(**opened, kMaxRichpostBackgroundBytes);
    if (!bytes.ok()) return std::nullopt;
    auto mime = sniff_richpost_image_mime(*bytes);
    if (!mime) return std::nullopt;
    return ThemePicture{candidate, std::move(bytes).value(), std::move(*mime)};
  }
  return std::nullopt;
}

// The theme the folder `name` of `folder` holds, when its definition reads.
std::optional<RichpostThemeSpec> folder_theme(const HeldFolder& folder, const std::string& name) {
  auto file = find_theme_definition_file(beneath_held(folder, name));
  if (!file) return std::nullopt;
  return read_richpost_theme_file(*file);
}

struct StoreFolder {
  std::string name;
  RichpostThemeSpec theme;
};

// The store's folders whose definition reads; the others (and links) are
// never touched.
std::vector<StoreFolder> readable_store_folders(const HeldFolder& store) {
  std::vector<StoreFolder> folders;
  auto entries = store.entries();
  if (!entries.ok()) return folders;
  for (const FolderEntry& entry : *entries) {
    if (!S_ISDIR(entry.info.st_mode)) continue;
    if (auto theme = folder_theme(store, entry.name)) {
      folders.push_back(StoreFolder{entry.name, std::move(*theme)});
    }
  }
  return folders;
}

bool has_id(const std::vector<RichpostThemeSpec>& themes, std::string_view id) {
  for (const auto& t : themes) {
    if (t.id == id) return true;
  }
  return false;
}

// Moves a theme's tokens, masters and assets from the store's folder `from`
// about to go into its slug folder `to`; false when something stays behind
// (the slug folder has its own already, or a link stands on the way), so the
// old folder must not be deleted.
bool move_theme_files(const HeldFolder& store, const std::string& from, const std::string& to) {
  bool all_moved = true;
  for (const char* name : {"layout.tokens.json", "masters", "assets"}) {
    const fs::path source = fs::path(from) / name;
    const fs::path target = fs::path(to) / name;
    if (!store.entry(source)) continue;
    if (store.entry(target)) {
      all_moved = false;
      continue;
    }
    if (!store.rename(source, target).ok()) all_moved = false;
  }
  return all_moved;
}

void rewrite_folder_prefix(RichpostThemeSpec& theme, const std::string& from, const std::string& to) {
  for (std::string* field :
       {&theme.cover_background_path, &theme.body_background_path, &theme.ending_background_path}) {
    std::string unified = to_forward_slashes(*field);
    if (unified.rfind(from, 0) == 0) *field = to + unified.substr(from.size());
  }
}

Status write_theme_definition(const HeldFolder& dir, const std::string& slug, const RichpostThemeSpec& theme) {
  return dir.write_file(slug + ".json", json_pretty_text(richpost_theme_spec_to_value(theme)));
}

Status migrate_legacy_theme_folder(const fs::path& path, const HeldFolder& legacy, const HeldFolder& store) {
  std::vector<RichpostThemeSpec> existing = scan_richpost_theme_store(path);
  bool adopted_any = false;
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, legacy.entries());
  for (const FolderEntry& entry : entries) {
    if (!S_ISDIR(entry.info.st_mode)) continue;
    const fs::path dir = beneath_held(legacy, entry.name);
    fs::path file = find_theme_definition_file(dir).value_or(dir / "theme.json");
    auto theme = read_richpost_theme_file(file);
    if (!theme) continue;
    ZARVO_TRY_ASSIGN(HeldFolder source, legacy.folder(entry.name));
    auto adopted = adopt_richpost_theme(path, *theme, existing);
    if (!adopted.ok()) return Status(std::move(adopted).take_error());
    std::string slug = theme_folder_slug(adopted->id);
    ZARVO_TRY_ASSIGN(HeldFolder target, store.folder(slug, true));
    ThemeCopyBudget budget;
    ZARVO_TRY_STATUS(copy_file_if_exists(source, "layout.tokens.json", target, "layout.tokens.json", budget));
    ZARVO_TRY_STATUS(copy_dir_recursive(source, "masters", target, "masters", budget));
    ZARVO_TRY_STATUS(copy_dir_recursive(source, "assets", target, "assets", budget));
    ZARVO_TRY_STATUS(write_theme_definition(target, slug, *adopted));
    existing.push_back(std::move(adopted).value());
    adopted_any = true;
  }
  if (is_regular(legacy.entry(kTemplateName)) && !store.entry(kTemplateName)) {
    ThemeCopyBudget budget;
    ZARVO_TRY_STATUS(copy_file_if_exists(legacy, kTemplateName, store, kTemplateName, budget));
  }
  if (adopted_any) {
    sort_richpost_themes(existing);
    ZARVO_TRY_STATUS(save_richpost_theme_store(path, existing));
  }
  return ok_status();
}

void import_legacy_registries(const fs::path& path, const HeldFolder& package, const HeldFolder& store) {
  std::vector<RichpostThemeSpec> listed = read_richpost_theme_registry(beneath_held(package, kRegistryName));
  for (RichpostThemeSpec& t : read_richpost_theme_registry(beneath_held(store, kRegistryName)))
    listed.push_back(std::move(t));
  if (listed.empty()) {
    if (is_regular(package.entry(kRegistryName))) (void)package.remove(kRegistryName);
    return;
  }
  std::vector<RichpostThemeSpec> existing = scan_richpost_theme_store(path);
  bool adopted_any = false;
  for (const RichpostThemeSpec& theme : listed) {
    if (has_id(existing, theme.id)) continue;
    auto adopted = adopt_richpost_theme(path, theme, existing);
    if (!adopted.ok()) return;
    existing.push_back(std::move(adopted).value());
    adopted_any = true;
  }
  if (adopted_any) {
    sort_richpost_themes(existing);
    if (!save_richpost_theme_store(path, existing).ok()) return;
  }
  if (is_regular(package.entry(kRegistryName))) (void)package.remove(kRegistryName);
}

bool same_folder(const HeldFolder& a, const HeldFolder& b) {
  auto x = a.entry({});
  auto y = b.entry({});
  return x && y && x->st_dev == y->st_dev && x->st_ino == y->st_ino;
}

}  // namespace

std::optional<std::string> sniff_richpost_image_mime(std::string_view b) {
  auto starts = [&](std::string_view prefix) { return b.substr(0, prefix.size()) == prefix; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (b.size() >= 12 && starts("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  std::string_view head = b.substr(0, 4096);
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  size_t first = head.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && head[first] == '<' && head.find("<svg") != std::string_view::npos) {
    return "image/svg+xml";
  }
  return std::nullopt;
}

std::optional<fs::path> resolve_theme_asset_path(const fs::path& path, std::string_view text) {
  auto picture = theme_picture(path, text);
  if (!picture) return std::nullopt;
  return picture->file;
}

Json richpost_role_background_css_vars(const fs::path& package_dir, const RichpostThemeSpec& theme,
                                       std::string_view role) {
  const std::string& field = background_of(theme, role);
  if (is_blank(field) || package_dir.empty()) return Json::object();
  auto picture = theme_picture(package_dir, field);
  if (!picture) return Json::object();
  return Json{
      {"--rb-background-image", "url(\"data:" + picture->mime + ";base64," + encode_base64(picture->bytes) + "\")"}};
}

Status copy_file_if_exists(const HeldFolder& from, const fs::path& inner, const HeldFolder& to,
                           const fs::path& to_inner, ThemeCopyBudget& budget) {
  const std::optional<struct stat> info = from.entry(inner);
  if (!is_regular(info)) return ok_status();
  const auto size = static_cast<std::uintmax_t>(info->st_size);
  if (budget.entries == 0 || size > budget.bytes) return budget_exceeded();
  budget.entries -= 1;
  budget.bytes -= size;
  ZARVO_TRY_ASSIGN(std::optional<std::string> bytes, from.read_file(inner, size));
  if (!bytes) return Status(make_error("cannot read " + from.shown(inner).string()));
  return to.write_file(to_inner, *bytes);
}

Status copy_dir_recursive(const HeldFolder& from, const fs::path& inner, const HeldFolder& to, const fs::path& to_inner,
                          ThemeCopyBudget& budget) {
  if (!is_folder_entry(from.entry(inner))) return ok_status();
  ZARVO_TRY_STATUS(to.make_folders(to_inner));
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, from.entries(inner));
  for (const FolderEntry& entry : entries) {
    const fs::path source = inner / entry.name;
    const fs::path target = to_inner / entry.name;
    if (S_ISDIR(entry.info.st_mode)) {
      if (budget.entries == 0) return budget_exceeded();
      budget.entries -= 1;
      ZARVO_TRY_STATUS(copy_dir_recursive(from, source, to, target, budget));
    } else if (S_ISREG(entry.info.st_mode)) {
      ZARVO_TRY_STATUS(copy_file_if_exists(from, source, to, target, budget));
    }
  }
  return ok_status();
}

Result<RichpostThemeSpec> adopt_richpost_theme(const fs::path& path, const RichpostThemeSpec& theme,
                                               const std::vector<RichpostThemeSpec>& existing) {
  RichpostThemeSpec adopted = theme;
  adopted.source = "custom";
  if (has_id(existing, adopted.id)) {
    std::string base = trim_text(adopted.id);
    if (base.empty()) base = "theme-" + std::to_string(now_millis());
    std::string id = base;
    for (int n = 2; has_id(existing, id); ++n) id = base + "-" + std::to_string(n);
    adopted.id = id;
  }
  ZARVO_TRY_ASSIGN(HeldFolder store, held_richpost_theme_store(path, true));
  for (const char* role : kRoles) {
    std::string& field = background_of(adopted, role);
    if (is_blank(field)) continue;
    // What is copied is the picture opened beneath the manuscripts root, read
    // once and judged again: a folder on its way switched for a link since
    // the look leads nowhere.
    auto picture = theme_picture(path, field);
    if (!picture) continue;
    std::string ext = picture->file.extension().string();
    while (!ext.empty() && ext.front() == '.') ext.erase(ext.begin());
    if (!is_valid_utf8(ext) || picture->file.extension().empty()) ext = "png";
    std::string theme_slug = theme_folder_slug(adopted.id);
    std::string name = std::to_string(now_millis()) + "-" + theme_slug + "-" + slugify(role).value_or("body");
    if (!is_blank(ext)) name += "." + ext;
    const fs::path inner = fs::path(theme_slug) / "assets" / name;
    ZARVO_TRY_STATUS(store.write_file(inner, picture->bytes));
    field = "themes/" + inner.generic_string();
  }
  return adopted;
}

Status save_richpost_theme_store(const fs::path& path, const std::vector<RichpostThemeSpec>& themes) {
  ZARVO_TRY_ASSIGN(HeldFolder store, held_richpost_theme_store(path, true));
  ZARVO_TRY_STATUS(install_builtin_richpost_themes(store));
  std::set<std::string> kept{theme_folder_slug(builtin_crossroads_mint_theme().id)};
  for (const auto& t : themes) kept.insert(theme_folder_slug(t.id));

  std::vector<StoreFolder> readable = readable_store_folders(store);
  std::set<std::string> held_back;
  for (RichpostThemeSpec theme : themes) {
    std::string slug = theme_folder_slug(theme.id);
    ZARVO_TRY_ASSIGN(HeldFolder dir, store.folder(slug, true));
    // A theme kept under another folder name brings its files along.
    for (const StoreFolder& old : readable) {
      if (old.theme.id != theme.id || kept.count(old.name) != 0) continue;
      if (move_theme_files(store, old.name, slug)) {
        rewrite_folder_prefix(theme, "themes/" + old.name + "/", "themes/" + slug + "/");
      } else {
        held_back.insert(old.name);
      }
    }
    if (is_regular(dir.entry("theme.json"))) (void)dir.remove("theme.json");
    ZARVO_TRY_STATUS(write_theme_definition(dir, slug, theme));
  }

  for (const StoreFolder& old : readable) {
    if (kept.count(old.name) != 0 || old.name == "richpost-theme-assets" || held_back.count(old.name) != 0) continue;
    // The folder itself goes, no link inside it followed; one exchanged for
    // a link since it was read goes as the link alone.
    (void)store.remove(old.name);
  }

  Json items = Json::array();
  for (const auto& t : themes) items.push_back(richpost_theme_index_entry(t));
  ZARVO_TRY_STATUS(store.write_file("index.json", json_pretty_text(Json{{"items", items}, {"version", 2}})));
  Json definitions = Json::array();
  for (const auto& t : themes) definitions.push_back(richpost_theme_spec_to_value(t));
  ZARVO_TRY_ASSIGN(HeldFolder package, held_package_folder(path));
  return package.write_file(kRegistryName, json_pretty_text(Json{{"items", definitions}, {"version", 1}}));
}

Status keep_richpost_theme_store(const fs::path& path) {
  ZARVO_TRY_ASSIGN(HeldFolder store, held_richpost_theme_store(path, true));
  // A built-in theme that cannot be written leaves the rest of the upkeep
  // to do; its failure is answered after it.
  const Status installed = install_builtin_richpost_themes(store);
  ZARVO_TRY_ASSIGN(HeldFolder package, held_package_folder(path));
  bool imported = true;
  if (is_folder_entry(package.entry("themes"))) {
    ZARVO_TRY_ASSIGN(HeldFolder legacy, package.folder("themes"));
    if (!same_folder(legacy, store)) {
      imported = migrate_legacy_theme_folder(path, legacy, store).ok();
      if (imported) (void)package.remove("themes");
    }
  }
  if (imported) import_legacy_registries(path, package, store);
  return installed;
}

std::vector<RichpostThemeSpec> list_richpost_themes(const fs::path& path) {
  if (path.empty()) return {};
  // A listing shows what the store holds; a store it cannot keep (a link in
  // its place, refused) lists as it is.
  (void)keep_richpost_theme_store(path);
  return scan_richpost_theme_store(path);
}

}  // namespace zarvo
