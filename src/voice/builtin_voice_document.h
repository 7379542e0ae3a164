// The built-in voice catalog document (JSON text) compiled into the program.
#pragma once

#include <string_view>

namespace zarvo {

std::string_view builtin_voice_document();

}  // namespace zarvo
