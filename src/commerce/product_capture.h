// The product capture save: one browser capture filed under the primary
// brand (brand, product, detail page, listing with its review-capture state,
// reviews, documents), with ids that reach the same rows for the same
// source every time.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "commerce/capture_input_records.h"
#include "commerce/commerce_records.h"
#include "core/result.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

// One savepoint: a capture that fails part-way leaves the rows as they were
// (files already written stay).
Result<BrandWorkspaceBrandBundle> save_product_capture(SqliteConnection& db, AppState& state,
                                                       ProductCaptureRequest request);
Result<BrandWorkspaceProductListing> upsert_captured_listing(SqliteConnection& db, AppState& state,
                                                             const std::string& product_id,
                                                             const BrandWorkspaceCaptureSourceInput& source,
                                                             const ProductListingCaptureInput& listing,
                                                             const ProductReviewCaptureStatusInput& review_capture);
// What the capture route tells about the review capture beside the bundle.
Json capture_summary(const ProductCaptureRequest& request);

}  // namespace zarvo
