// The JSON Schemas of the orchestration's structured outputs, by schema
// name: nine named object schemas of the Xiaohongshu note pipeline, its
// publishing, compliance and review steps, and a generic {description, type}
// for every other name.
#pragma once

#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// {"items": {"type": "string"}, "type": "array"}.
Json string_list_schema();
// A fresh value on every call; the name is compared whole, byte for byte.
Json torvane_json_schema(std::string_view name);

}  // namespace zarvo
