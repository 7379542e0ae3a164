// The request value of http_exchange.h sent through a curl child process:
// the address and the headers (the key among them) in a 0600 config file,
// the body on standard input, and the same rules as in process (protocols,
// redirects, the key's origin, the reply cap, time-outs, the cancel flag).
// A form is sent in process only.
#pragma once

#include "http_utils/http_exchange.h"

namespace zarvo {

// Waits for curl's end. On a time-out or another failure `body` keeps what
// arrived before it (never past the cap).
HttpReply send_http_through_curl(const HttpExchangeRequest& request);

}  // namespace zarvo
