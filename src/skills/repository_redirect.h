// Where a repository's server pointed git when it answered a redirect, read
// from git's own record of the exchange (its curl trace): git follows no
// redirect, so the person is told the new address and types it themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// The variables that make git write that record to `trace_file`, without
// the bodies it sent or received.
std::string git_trace_variable(const std::string& trace_file);
inline constexpr const char* kGitTraceNoData = "GIT_TRACE_CURL_NO_DATA=1";

// Whether git's error says the server answered a redirect it did not follow.
bool git_met_redirect(std::string_view stderr_text);

// The repository address of the first "Location" header in `trace` (git's
// own "/info/refs?service=…" taken off, a path alone put on `url`'s
// server); nullopt when the server named none.
std::optional<std::string> redirect_repository_address(std::string_view trace, const std::string& url);

}  // namespace zarvo
