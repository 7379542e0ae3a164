// The rich-post channels of the manuscripts router: the retired page-plan
// generator, applying a page plan corrected in the editor, applying the type
// scale and reflowing the pages, and the four export channels that store the
// pictures the front end drew (an archive of pages, one image, the card
// preview kept in the package, and the save dialog for the archive).
#pragma once

#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Only a person chooses where exported pictures are written.
inline constexpr std::string_view kRichpostExportRefusal =
    "rich-post exports are written where the user chooses, in the app window";

Result<Json> manuscripts_generate_richpost_page_plan(AppState& state, const Json& payload);
Result<Json> manuscripts_apply_richpost_page_plan(AppState& state, const Json& payload);
Result<Json> manuscripts_render_richpost_pages(AppState& state, const Json& payload);

Result<Json> manuscripts_pick_richpost_export_path(AppState& state, const Json& payload);
Result<Json> manuscripts_save_richpost_export_archive(AppState& state, const Json& payload);
Result<Json> manuscripts_save_richpost_export_image(AppState& state, const Json& payload);
Result<Json> manuscripts_save_richpost_card_preview(AppState& state, const Json& payload);

}  // namespace zarvo
