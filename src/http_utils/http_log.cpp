// Log lines of the HTTP helpers.
#include "http_utils/http_log.h"

#include <cstdio>
#include <string>

#include "logging/host_log.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

// Lines name URLs whose query strings may carry keys ("?key=" of Gemini
// requests) and answer bodies; they leave the process only redacted.
constexpr size_t kHttpLogLimit = 8000;

}  // namespace

// Without the application state at hand: the published store takes the line.
void http_trace_line(std::string_view line) { log_trace_static(std::string(line)); }

void http_log_line(std::string_view line) {
  std::string text = redact_text(line, kHttpLogLimit);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  http_trace_line(line);
}

}  // namespace zarvo
