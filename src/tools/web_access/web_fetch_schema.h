// The input schema of the "web.fetch" action as the model sees it.
#pragma once

#include "json/json_write.h"

namespace zarvo {

// A new JSON Schema object on every call; the caller owns it.
Json web_fetch_input_schema();

}  // namespace zarvo
