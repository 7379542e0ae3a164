#include "media/creator_card_images.h"

namespace zarvo {

Result<std::vector<MediaAssetRecord>> generate_images_for_creator_card(AppState&, const Json&) {
  return Error{"image generation not available"};
}

}  // namespace zarvo
