// Lines for the process's error output. Each line leaves in one write, so
// lines of different threads never interleave, and a reader that shares the
// pipe with standard output never finds half a line inside a reply.
#pragma once

#include <string_view>

namespace zarvo {

// Writes `text` and a line break to standard error in one write.
void write_error_line(std::string_view text);

}  // namespace zarvo
