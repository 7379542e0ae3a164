// The files of one product capture: the product's generated summary.md and
// one snapshot file per capture under assets/commerce/captures/products, and
// the product_capture_documents row naming them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "commerce/capture_input_records.h"
#include "commerce/commerce_records.h"
#include "core/result.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

Result<BrandWorkspaceProductCaptureDocument> save_capture_document(SqliteConnection& db, AppState& state,
                                                                   const std::string& product_id,
                                                                   const std::optional<std::string>& listing_id,
                                                                   const BrandWorkspaceCaptureSourceInput& source,
                                                                   const ProductDocumentCaptureInput& document,
                                                                   const std::optional<Json>& snapshot);
Result<std::filesystem::path> commerce_captures_dir(AppState& state);

std::vector<std::string> trim_text_list(std::vector<std::string> texts);
std::string render_bullet_lines(const std::vector<std::string>& texts);
// One Markdown line for an item of a list (a text, or an object with a title
// and a description), or none.
std::optional<std::string> selling_point_line(const Json& value);

}  // namespace zarvo
