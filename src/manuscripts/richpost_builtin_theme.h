// The built-in rich-post theme "crossroads-mint" and its installation into a
// theme store: definition, layout tokens, three masters and three SVG
// backgrounds, restored whenever they differ from the program's copy until
// the user marks the theme's definition "custom".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "manuscripts/richpost_theme_record.h"

namespace zarvo {

RichpostThemeSpec builtin_crossroads_mint_theme();
// The built-in theme's files, as paths inside its theme folder and their text.
struct RichpostThemeFile {
  std::string relative_path;
  std::string text;
};
std::vector<RichpostThemeFile> builtin_crossroads_mint_files();

// Writes the built-in theme into the theme store `store` unless its
// definition's source is "custom"; files already holding the same bytes are
// left alone. Its folder and files go beneath the store held: a link in
// place of the theme's folder, of "masters" or "assets", or of one of its
// files is refused with the reason, never written through.
Status install_builtin_richpost_themes(const HeldFolder& store);
// The same in the store of the package `path` (richpost_held_folders.h).
Status install_builtin_richpost_themes(const std::filesystem::path& path);

}  // namespace zarvo
