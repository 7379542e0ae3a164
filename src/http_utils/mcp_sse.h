// One JSON-RPC request to an MCP server of the "sse" transport: the event
// stream names the address to post to (a bounded read), else an address
// derived from the configured URL is used.
#pragma once

#include <optional>
#include <string>

#include "http_utils/curl_json.h"

namespace zarvo {

// Seconds the discovery read of the event stream may take.
inline constexpr unsigned kSseDiscoverySeconds = 5;

// The message address named by an event stream's text, or none.
std::optional<std::string> sse_message_address(std::string_view stream_text);
// The address used when the stream names none.
std::string derived_sse_message_address(std::string_view base);

Result<CurlJsonResponse> probe_sse_endpoint(const std::string& url, const std::string& method, const Json& params,
                                            const std::optional<std::string>& bearer_key);

}  // namespace zarvo
