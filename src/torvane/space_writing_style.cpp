// Stand-in for the space writing-style skill: nothing is written yet.
#include "torvane/space_writing_style.h"

namespace zarvo {

Result<bool> ensure_space_writing_style_skill(AppState&) { return false; }

}  // namespace zarvo
