// The runtime's free-text trace and debug lines: one application log record
// per line (category "app.lifecycle"), stamped with the time. The text is
// redacted on its way to the log like every other record, so URLs with keys
// in their query strings and answer bodies may be handed in as they are.
#pragma once

#include <string>
#include <string_view>

namespace zarvo {

struct AppState;

// "<unix ms> | <redacted text>": the message a trace record carries.
std::string trace_log_message(std::string_view text);
// Event "legacy.trace". Never fails; dropped while logging is not running.
// The state may be null (callers outside a running application).
void log_trace(const AppState* state, std::string_view text);
// Event "legacy.debug", for the turn's debug lines.
void log_debug(const AppState* state, std::string_view text);

}  // namespace zarvo
