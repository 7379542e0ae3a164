// The theme store's operations: the listing with its upkeep (built-in theme,
// a package's legacy "themes" folder, legacy registries), saving a theme
// list, adopting a foreign theme, background images as CSS variables, and the
// copies that move theme files. Theme files are outside input: a background
// resolves only to an image file inside the content root, copies take
// regular files only and stop at a fixed size, and a save never deletes a
// folder it could not read. Everything written, moved or removed goes
// beneath the store and the package held open, never through a link. `list_richpost_themes` and
// `resolve_package_richpost_theme` are declared with the theme record's
// helpers in manuscripts/richpost_themes.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "manuscripts/richpost_theme_record.h"

namespace zarvo {

inline constexpr std::uintmax_t kMaxRichpostBackgroundBytes = 8 * 1024 * 1024;
inline constexpr size_t kMaxRichpostThemeCopyEntries = 2000;
inline constexpr std::uintmax_t kMaxRichpostThemeCopyBytes = 64 * 1024 * 1024;

// The store beside the manuscripts root of the package `path` and the
// package's registry copy ("richpost-themes.json") are written beneath the
// folders held open (manuscripts/richpost_held_folders.h): a link in place
// of the store, of a theme's folder or of a folder on the way is refused
// with the reason, and an old theme's folder is removed with no link inside
// it followed.
Status save_richpost_theme_store(const std::filesystem::path& path, const std::vector<RichpostThemeSpec>& themes);
// The listing's upkeep of the store of the package `path`: the built-in
// theme written, a package's legacy "themes" folder and legacy registries
// taken in. The refusal of a link in the store's place, or the built-in
// theme's failure to be written; a writer that draws from the store answers it.
Status keep_richpost_theme_store(const std::filesystem::path& path);
Result<RichpostThemeSpec> adopt_richpost_theme(const std::filesystem::path& path, const RichpostThemeSpec& theme,
                                               const std::vector<RichpostThemeSpec>& existing);

// The image a theme's background text names: relative to the content root,
// else to `path`, or absolute; only a png, jpeg, webp, gif or svg file (by
// content) of at most 8 MiB whose real path lies in the content root.
std::optional<std::filesystem::path> resolve_theme_asset_path(const std::filesystem::path& path, std::string_view text);
// {"--rb-background-image": "url(\"data:<mime>;base64,…\")"} for the role's
// background ("cover", "ending", any other name is the body), or {}.
Json richpost_role_background_css_vars(const std::filesystem::path& package_dir, const RichpostThemeSpec& theme,
                                       std::string_view role);
// The image type of `bytes` by their content, or none.
std::optional<std::string> sniff_richpost_image_mime(std::string_view bytes);

// What one theme's copies may still take.
struct ThemeCopyBudget {
  size_t entries = kMaxRichpostThemeCopyEntries;
  std::uintmax_t bytes = kMaxRichpostThemeCopyBytes;
};
// The regular file `inner` of `from` (never a link) copied whole to
// `to_inner` beneath `to` (its folders made there, a link on the way
// refused); nothing to do for anything else.
Status copy_file_if_exists(const HeldFolder& from, const std::filesystem::path& inner, const HeldFolder& to,
                           const std::filesystem::path& to_inner, ThemeCopyBudget& budget);
// The real folder `inner` of `from`, its folders and regular files, copied
// to `to_inner` beneath `to`; links and other entries skipped.
Status copy_dir_recursive(const HeldFolder& from, const std::filesystem::path& inner, const HeldFolder& to,
                          const std::filesystem::path& to_inner, ThemeCopyBudget& budget);

}  // namespace zarvo
