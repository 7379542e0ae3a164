// What a capture client hands in with a creator's posts may carry the
// platform's sign-in: the page's request headers (a Cookie, an
// Authorization), a session's tokens, a link signed with the visitor's
// "xsec_token". None of it belongs to the account: it is dropped before an
// item is written, answered or indexed.
#pragma once

#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// In place, at any depth: members named as credentials are removed, and
// every http(s) link in a text loses its token parameters.
void drop_platform_credentials(Json& value);
// The link without its token parameters (xsec_token, access_token, token,
// …); any other text unchanged.
std::string link_without_tokens(std::string_view text);

}  // namespace zarvo
