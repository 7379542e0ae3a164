// The answer to an HTTP 401 of an outside request: who may hand back a fresh
// credential to repeat the request with. A request can bring its own; the
// rest ask the one the application installs at start-up (the official
// login's refresh), so this layer never reaches up for the application.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// Asked for a fresh key on a 401: an error text, a new key, or nothing.
using Http401Handler = std::function<Result<std::optional<std::string>>(
    const std::string& url, const std::optional<std::string>& bearer_key, std::string_view label)>;

// Replaces the process-wide handler (an empty one removes it).
void install_http_401_handler(Http401Handler handler);

// While a pause is open on a thread (pauses nest), answer_http_401 on that
// thread answers nothing: the 401 is the answer. A handler that renews a
// credential pauses while it holds its lock, so a 401 to its own requests
// cannot wait on that lock.
void pause_http_401_handoff_on_thread();
void resume_http_401_handoff_on_thread();
bool http_401_handoff_paused_on_thread();

// The installed handler's answer; nothing (keep the 401) when none is
// installed, as before start-up and in tests that install none, or while
// the hand-off is paused on this thread.
Result<std::optional<std::string>> answer_http_401(const std::string& url, const std::optional<std::string>& bearer_key,
                                                   std::string_view label);

}  // namespace zarvo
