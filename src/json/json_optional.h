// An optional text as a JSON value: the text, or null when unset.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

inline Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace zarvo
