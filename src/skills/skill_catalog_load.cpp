// The skill catalog's answer while its loader is not built.
#include "skills/skill_catalog_load.h"

namespace zarvo {

Result<Json> load_skill_catalog() { return Error{"skill catalog not available"}; }

}  // namespace zarvo
