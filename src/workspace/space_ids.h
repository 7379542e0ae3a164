// Space ids name folders: a space's root is "<base>/spaces/<id>", and
// deleting a space removes that folder with everything in it. An id that is
// not one plain path component would point at the base or beyond.
#pragma once

#include <string_view>

namespace zarvo {

inline constexpr std::string_view kInvalidSpaceIdText = "空间 id 无效";

// False for "", ".", ".." and any id holding "/", "\" or NUL.
bool is_safe_space_id(std::string_view id);

}  // namespace zarvo
