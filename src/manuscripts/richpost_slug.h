// The names a rich post gives to masters, zones, role entries and theme
// folders: free text reduced to lower-case ASCII letters, digits, "-" and "_".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// The slug of `text`, or none when nothing usable is left ("封面" has none).
std::optional<std::string> slugify(std::string_view text);
// The folder name of a theme: its slug, or "theme" when it has none.
std::string theme_folder_slug(std::string_view text);

}  // namespace zarvo
