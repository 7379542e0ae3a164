// The one place a request value becomes libcurl options, shared by the whole
// exchange and the pumped stream: address, protocols, time-outs, redirects,
// headers with the key where it may go, body and method, connection gate.
// The reply's callbacks and a form stay with each road.
#pragma once

#include "http_utils/curl_easy.h"
#include "http_utils/http_exchange.h"

namespace zarvo {

// libcurl copies what it keeps except the connection gate, which reads
// `request.may_connect` through the request while the exchange runs.
void set_up_request(CurlEasy& easy, const HttpExchangeRequest& request);

}  // namespace zarvo
