// Which settings keys the app knows: every key some part of the app reads or
// writes, spelled as it is stored. A save that names any other key (a key in
// other letters, with blanks around it, or an object of settings nested in
// the payload) stores nothing.
#pragma once

#include <string_view>

namespace zarvo {

bool is_known_setting_key(std::string_view key);

}  // namespace zarvo
