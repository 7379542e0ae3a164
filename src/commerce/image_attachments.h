// A base64 image data URL as a model attachment that goes to the model as
// direct multimodal input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// None for anything but a base64 data URL with a payload; an error for an
// image larger than a web image may be (64 MiB decoded).
Result<std::optional<Json>> prepare_image_attachment(std::string_view data_url, std::string_view id_prefix,
                                                     std::string_view file_name);

}  // namespace zarvo
