// The official account's replies as callers outside the window (the
// assistant daemon, the agent's command tool) receive them: no session
// credential in clear, and API keys shown only in their masked form.
#pragma once

#include "json/json_write.h"

namespace zarvo {

// A copy of the reply in which every object held under a member named
// "session" has lost its access token, refresh token and API key (camelCase
// and snake_case), and every other "apiKey"/"api_key" text (the full key of
// a key record) reads as the settings view masks a key: "********" followed
// by the key's last four characters when it has at least sixteen.
Json mask_official_reply_for_outside(Json reply);

}  // namespace zarvo
