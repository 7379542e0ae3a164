#include "manuscripts/richpost_theme_store.h"

#include <fstream>
#include <algorithm>
#include <set>

#include "core/atomic_file.h"
#include "file_refs/opened_files.h"
#include "helpers/file_utils.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "manuscripts/richpost_builtin_theme.h"
#include "manuscripts/richpost_slug.h"
#include "manuscripts/richpost_theme_files.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoles[] = {"cover", "body", "ending"};

fs::path themes_store_dir(const fs::path& path) { return richpost_theme_index_path(path).parent_path(); }

bool is_real_dir(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

bool is_real_file(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

Status io_error(const std::error_code& ec) { return Status(make_error(ec.message())); }

std::optional<std::string> read_bytes(const fs::path& file, std::uintmax_t limit) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec || size > limit) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

bool lies_under(const fs::path& real, const fs::path& dir) {
  std::error_code ec;
  fs::path base = fs::weakly_canonical(dir, ec);
  if (ec) return false;
  auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  return b == base.end();
}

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

// The theme a folder of the store holds, when its definition reads.
std::optional<RichpostThemeSpec> folder_theme(const fs::path& dir) {
  auto file = find_theme_definition_file(dir);
  if (!file) return std::nullopt;
  return read_richpost_theme_file(*file);
}

struct StoreFolder {
  fs::path dir;
  std::string name;
  RichpostThemeSpec theme;
};

// The store's folders whose definition reads; the others are never touched.
std::vector<StoreFolder> readable_store_folders(const fs::path& store) {
  std::vector<StoreFolder> folders;
  std::error_code ec;
  for (fs::directory_iterator it(store, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!is_real_dir(it->path())) continue;
    if (auto theme = folder_theme(it->path())) {
      folders.push_back(StoreFolder{it->path(), utf8_lossy(it->path().filename().string()), std::move(*theme)});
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

// Moves a theme's tokens, masters and assets from a folder about to go into
// its slug folder; false when something stays behind (the slug folder has
// its own already), so the old folder must not be deleted.
bool move_theme_files(const fs::path& from, const fs::path& to) {
  bool all_moved = true;
  for (const char* name : {"layout.tokens.json", "masters", "assets"}) {
    std::error_code ec;
    if (fs::symlink_status(from / name, ec).type() == fs::file_type::not_found) continue;
    if (fs::symlink_status(to / name, ec).type() != fs::file_type::not_found) {
      all_moved = false;
      continue;
    }
    fs::rename(from / name, to / name, ec);
    if (ec) all_moved = false;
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

Status migrate_legacy_theme_folder(const fs::path& path, const fs::path& legacy, const fs::path& store) {
  if (auto made = ensure_dir(store); !made.ok()) return Status(std::move(made).take_error());
  std::vector<RichpostThemeSpec> existing = scan_richpost_theme_store(path);
  bool adopted_any = false;
  std::error_code ec;
  fs::directory_iterator it(legacy, ec);
  if (ec) return io_error(ec);
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error(ec);
    entries.push_back(it->path());
  }
  for (const fs::path& entry : entries) {
    if (!is_real_dir(entry)) continue;
    fs::path file = find_theme_definition_file(entry).value_or(entry / "theme.json");
    auto theme = read_richpost_theme_file(file);
    if (!theme) continue;
    auto adopted = adopt_richpost_theme(path, *theme, existing);
    if (!adopted.ok()) return Status(std::move(adopted).take_error());
    std::string slug = theme_folder_slug(adopted->id);
    fs::path target = store / slug;
    if (auto made = ensure_dir(target); !made.ok()) return Status(std::move(made).take_error());
    ThemeCopyBudget budget;
    if (auto s = copy_file_if_exists(entry / "layout.tokens.json", target / "layout.tokens.json", budget); !s.ok())
      return s;
    if (auto s = copy_dir_recursive(entry / "masters", target / "masters", budget); !s.ok()) return s;
    if (auto s = copy_dir_recursive(entry / "assets", target / "assets", budget); !s.ok()) return s;
    if (auto s = save_json_file(target / (slug + ".json"), richpost_theme_spec_to_value(*adopted)); !s.ok()) return s;
    existing.push_back(std::move(adopted).value());
    adopted_any = true;
  }
  fs::path template_file = legacy / "richpost-theme-template.md";
  if (is_real_file(template_file) &&
      fs::symlink_status(store / template_file.filename(), ec).type() == fs::file_type::not_found) {
    ThemeCopyBudget budget;
    if (auto s = copy_file_if_exists(template_file, richpost_theme_template_path(path), budget); !s.ok()) return s;
  }
  if (adopted_any) {
    sort_richpost_themes(existing);
    if (auto s = save_richpost_theme_store(path, existing); !s.ok()) return s;
  }
  fs::remove_all(legacy, ec);
  return ok_status();
}

void import_legacy_registries(const fs::path& path) {
  fs::path own_registry = path / "richpost-themes.json";
  std::vector<RichpostThemeSpec> listed = read_richpost_theme_registry(own_registry);
  for (RichpostThemeSpec& t : read_richpost_theme_registry(richpost_themes_registry_path(path)))
    listed.push_back(std::move(t));
  std::error_code ec;
  if (listed.empty()) {
    if (is_real_file(own_registry)) fs::remove(own_registry, ec);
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
  if (is_real_file(own_registry)) fs::remove(own_registry, ec);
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
  std::string unified = replace_all(text, "\\", "/");
  if (unified.empty()) return std::nullopt;
  fs::path content_root = find_manuscripts_root(path);
  fs::path given(unified);
  std::vector<fs::path> candidates{content_root / given};
  if (!given.is_absolute()) candidates.push_back(path / given);
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    fs::path real = fs::canonical(candidate, ec);
    if (ec || !lies_under(real, content_root)) return std::nullopt;
    auto bytes = read_bytes(real, kMaxRichpostBackgroundBytes);
    if (!bytes || !sniff_richpost_image_mime(*bytes)) return std::nullopt;
    return candidate;
  }
  return std::nullopt;
}

Json richpost_role_background_css_vars(const fs::path& package_dir, const RichpostThemeSpec& theme,
                                       std::string_view role) {
  const std::string& field = background_of(theme, role);
  if (is_blank(field) || package_dir.empty()) return Json::object();
  auto file = resolve_theme_asset_path(package_dir, field);
  if (!file) return Json::object();
  auto bytes = read_bytes(*file, kMaxRichpostBackgroundBytes);
  if (!bytes) return Json::object();
  auto mime = sniff_richpost_image_mime(*bytes);
  if (!mime) return Json::object();
  return Json{{"--rb-background-image", "url(\"data:" + *mime + ";base64," + encode_base64(*bytes) + "\")"}};
}

Status copy_file_if_exists(const fs::path& source, const fs::path& target, ThemeCopyBudget& budget) {
  if (!is_real_file(source)) return ok_status();
  std::error_code ec;
  auto size = fs::file_size(source, ec);
  if (ec) return io_error(ec);
  if (budget.entries == 0 || size > budget.bytes) return budget_exceeded();
  budget.entries -= 1;
  budget.bytes -= size;
  auto bytes = read_bytes(source, size);
  if (!bytes) return Status(make_error("cannot read " + source.string()));
  if (auto parent = ensure_parent_dir(target); !parent.ok()) return parent;
  return write_text_file(target, *bytes);
}

Status copy_dir_recursive(const fs::path& source, const fs::path& target, ThemeCopyBudget& budget) {
  if (!is_real_dir(source)) return ok_status();
  if (auto made = ensure_dir(target); !made.ok()) return Status(std::move(made).take_error());
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec) return io_error(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error(ec);
    const fs::path& entry = it->path();
    fs::path to = target / entry.filename();
    if (is_real_dir(entry)) {
      if (budget.entries == 0) return budget_exceeded();
      budget.entries -= 1;
      if (auto s = copy_dir_recursive(entry, to, budget); !s.ok()) return s;
    } else if (is_real_file(entry)) {
      if (auto s = copy_file_if_exists(entry, to, budget); !s.ok()) return s;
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
  fs::path store = themes_store_dir(path);
  if (auto made = ensure_dir(store); !made.ok()) return std::move(made).take_error();
  fs::path content_root = find_manuscripts_root(path);
  for (const char* role : kRoles) {
    std::string& field = background_of(adopted, role);
    if (is_blank(field)) continue;
    auto source = resolve_theme_asset_path(path, field);
    if (!source) continue;
    // What is copied is the picture opened beneath the manuscripts root, read
    // once and judged again: a folder on its way switched for a link since
    // the look leads nowhere.
    ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, open_file_beneath(*source, {content_root}));
    if (!opened) continue;
    auto picture = read_opened_file(*opened, kMaxRichpostBackgroundBytes);
    if (!picture.ok() || !sniff_richpost_image_mime(*picture)) continue;
    std::string ext = source->extension().string();
    while (!ext.empty() && ext.front() == '.') ext.erase(ext.begin());
    if (!is_valid_utf8(ext) || source->extension().empty()) ext = "png";
    std::string theme_slug = theme_folder_slug(adopted.id);
    std::string name = std::to_string(now_millis()) + "-" + theme_slug + "-" + slugify(role).value_or("body");
    if (!is_blank(ext)) name += "." + ext;
    fs::path assets = store / theme_slug / "assets";
    if (auto made = ensure_dir(assets); !made.ok()) return std::move(made).take_error();
    fs::path target = assets / name;
    ZARVO_TRY_STATUS(write_file_atomic(target, *picture));
    fs::path relative = target.lexically_relative(content_root);
    bool inside = !relative.empty() && *relative.begin() != "..";
    field = replace_all((inside ? relative : target).generic_string(), "\\", "/");
  }
  return adopted;
}

Status save_richpost_theme_store(const fs::path& path, const std::vector<RichpostThemeSpec>& themes) {
  if (auto s = install_builtin_richpost_themes(path); !s.ok()) return s;
  fs::path store = themes_store_dir(path);
  if (auto made = ensure_dir(store); !made.ok()) return Status(std::move(made).take_error());
  std::set<std::string> kept{theme_folder_slug(builtin_crossroads_mint_theme().id)};
  for (const auto& t : themes) kept.insert(theme_folder_slug(t.id));

  std::vector<StoreFolder> readable = readable_store_folders(store);
  std::set<std::string> held_back;
  std::error_code ec;
  for (RichpostThemeSpec theme : themes) {
    std::string slug = theme_folder_slug(theme.id);
    fs::path dir = store / slug;
    if (auto made = ensure_dir(dir); !made.ok()) return Status(std::move(made).take_error());
    // A theme kept under another folder name brings its files along.
    for (const StoreFolder& old : readable) {
      if (old.theme.id != theme.id || kept.count(old.name) != 0) continue;
      if (move_theme_files(old.dir, dir)) {
        rewrite_folder_prefix(theme, "themes/" + old.name + "/", "themes/" + slug + "/");
      } else {
        held_back.insert(old.name);
      }
    }
    if (is_real_file(dir / "theme.json")) fs::remove(dir / "theme.json", ec);
    if (auto s = save_json_file(dir / (slug + ".json"), richpost_theme_spec_to_value(theme)); !s.ok()) return s;
  }

  for (const StoreFolder& old : readable) {
    if (kept.count(old.name) != 0 || old.name == "richpost-theme-assets" || held_back.count(old.name) != 0) continue;
    fs::remove_all(old.dir, ec);
  }

  Json items = Json::array();
  for (const auto& t : themes) items.push_back(richpost_theme_index_entry(t));
  if (auto s = save_json_file(richpost_theme_index_path(path), Json{{"items", items}, {"version", 2}}); !s.ok())
    return s;
  Json definitions = Json::array();
  for (const auto& t : themes) definitions.push_back(richpost_theme_spec_to_value(t));
  return save_json_file(path / "richpost-themes.json", Json{{"items", definitions}, {"version", 1}});
}

std::vector<RichpostThemeSpec> list_richpost_themes(const fs::path& path) {
  if (path.empty()) return {};
  (void)install_builtin_richpost_themes(path);
  fs::path store = themes_store_dir(path);
  fs::path legacy = path / "themes";
  std::error_code ec;
  bool legacy_is_store = fs::exists(store, ec) && fs::equivalent(legacy, store, ec);
  bool imported = true;
  if (is_real_dir(legacy) && !legacy_is_store) imported = migrate_legacy_theme_folder(path, legacy, store).ok();
  if (imported) import_legacy_registries(path);
  return scan_richpost_theme_store(path);
}

}  // namespace zarvo
