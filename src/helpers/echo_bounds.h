// Bounds on answers that hand stored values back: a listing of many records
// or a record just saved carries each long text as an excerpt, while the
// record itself stays whole where it is kept.
#pragma once

#include <cstddef>

#include "json/json_write.h"

namespace zarvo {

// What an echoed text keeps when it is cut.
inline constexpr size_t kMaxEchoedTextBytes = 4 * 1024;

enum class ImageDataUrls { Cut, KeepWhole };

// `value` with every string longer than `max_bytes` turned into its head and
// its tail (`output_excerpt`); with KeepWhole, a "data:image/" URL, which a
// caller shows as the picture itself, stays whole.
Json with_long_texts_cut(const Json& value, ImageDataUrls images = ImageDataUrls::Cut,
                         size_t max_bytes = kMaxEchoedTextBytes);

}  // namespace zarvo
