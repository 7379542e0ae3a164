// A post package's layout tokens ("layout.tokens.json": CSS variables for
// every page and per role) and its three role masters, brought up to date
// from the package's theme before pages are drawn. A theme's own tokens and
// masters win; the manifest's "richpostTokensCustomized" and
// "richpostMastersCustomized" keep the user's complete tokens and
// up-to-date masters.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "json/json_write.h"
#include "manuscripts/richpost_theme_record.h"

namespace zarvo {

// The 70-line master every role gets when neither theme nor user gives one.
const std::string& default_richpost_master_scaffold();
// A stored master the user may keep: it has the content frame and the stage rule.
bool richpost_master_is_current(std::string_view text);
// `value` × 100 with three decimals and "%" (ties to even on the exact product).
std::string richpost_frame_percent(double value);

Json generate_richpost_theme_tokens(const std::filesystem::path& package_dir, const RichpostThemeSpec& theme);
Json merge_saved_richpost_tokens(const std::filesystem::path& package_dir, const RichpostThemeSpec& theme,
                                 const Json& saved);
// Files that already hold what they would be written with are left as they are.
Result<Json> ensure_richpost_scaffold(const std::filesystem::path& package_dir, const Json& manifest);

}  // namespace zarvo
