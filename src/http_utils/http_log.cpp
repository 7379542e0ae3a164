// Log lines of the HTTP helpers.
#include "http_utils/http_log.h"

#include <cstdio>
#include <string>

namespace zarvo {

void http_trace_line(std::string_view line) {
  // The host trace log is not part of this build yet; until it is, trace
  // lines are not kept anywhere.
  (void)line;
}

void http_log_line(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  http_trace_line(line);
}

}  // namespace zarvo
