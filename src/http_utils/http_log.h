// Where the HTTP helpers' log lines go: the process's standard error and the
// host trace log, or the trace log alone.
#pragma once

#include <string_view>

namespace zarvo {

void http_log_line(std::string_view line);
void http_trace_line(std::string_view line);

}  // namespace zarvo
