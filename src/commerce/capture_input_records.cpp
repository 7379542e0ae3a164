// The product capture request's readers, compiled once.
#include "commerce/capture_input_records.h"

namespace zarvo {

template struct Codec<BrandWorkspaceCaptureSourceInput>;
template struct Codec<ProductCaptureInput>;
template struct Codec<ProductDetailPageCaptureInput>;
template struct Codec<ProductDocumentCaptureInput>;
template struct Codec<ProductListingCaptureInput>;
template struct Codec<ProductReviewCaptureInput>;
template struct Codec<ProductReviewCaptureStatusInput>;
template struct Codec<ProductCaptureRequest>;

Result<ProductCaptureRequest> read_product_capture_request(std::string_view body) {
  return read_record_text<ProductCaptureRequest>(body);
}

}  // namespace zarvo
