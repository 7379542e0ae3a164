// Reloading the skill catalog from all its sources. The catalog loader is not
// built yet: it answers "skill catalog not available".
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The catalog (a list of skills).
Result<Json> load_skill_catalog();

}  // namespace zarvo
