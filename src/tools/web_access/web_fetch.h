// The "web.fetch" action: one public web page whose address the user gave,
// downloaded and answered as readable text with its title and, on request,
// its links. Local names and private or local addresses are refused, also
// when a redirect or a name's resolution leads there.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "core/result.h"
#include "http_utils/web_url.h"
#include "json/json_write.h"
#include "tools/web_access/web_fetch_options.h"

namespace zarvo {

// Runs `run_web_fetch` on a copy of the payload on a thread of its own and
// waits for it; an escaped exception becomes "web.fetch worker panicked".
// This is the entry the in-app command tool uses.
Result<Json> spawn_web_fetch_worker(const Json& payload);
Result<Json> spawn_web_fetch_worker(const Json& payload, const WebFetchOptions& options);

// The fetch on the calling thread (blocking: name resolution and the whole
// redirect chain), answering the result object or one error text.
Result<Json> run_web_fetch(const Json& payload, const WebFetchOptions& options = {});

// The addresses a redirect to `target` may connect to, none when the chain
// has already requested its last URL (the redirect response is then the
// answer), or the refusal's text.
Result<std::optional<std::vector<IpAddress>>> web_fetch_redirect_policy(const WebUrl& target, int requested_urls,
                                                                        std::chrono::steady_clock::time_point deadline,
                                                                        const WebFetchOptions& options);

}  // namespace zarvo
