// The chat-platform webhooks: every daemon request that no local API group
// takes. Its route kind (Feishu events, the Weixin relay, the generic relay
// or "generic") picks the checks and where its text is found; the text runs
// one agent turn in the kind's own session, and the reply goes back in the
// HTTP answer (and, for Feishu, into the Feishu chat).
#pragma once

#include <map>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "json/json_write.h"
#include "records/assistant_state_record.h"

namespace zarvo {

// The route kind of a path under the record's endpoint settings.
std::string webhook_route_kind(const AssistantStateRecord& record, const std::string& route_path);

// The webhook's own secret for the kind (relay or Weixin `authToken`, Feishu
// `verificationToken`), when set; such a request is checked by it instead of
// the daemon's token.
std::optional<std::string> webhook_own_secret(const AssistantStateRecord& record, const std::string& kind);

// The token a request presents: "authorization" (its "Bearer " stripped),
// else "x-auth-token"; trimmed.
std::string request_auth_token(const std::map<std::string, std::string>& headers);

// The message text of a raw Feishu text: the `text` or `content` of a JSON
// object, a JSON string, or the trimmed text itself.
std::optional<std::string> feishu_message_text(const std::string& raw);

// The text a payload of the kind carries, if any.
std::optional<std::string> webhook_message_text(const std::string& kind, const Json& payload);

struct WebhookAnswer {
  // The whole body of the 200 answer: the envelope, or the bare challenge.
  Json body;
};

struct WebhookCall {
  std::string kind;
  std::string request_line;
  std::string raw_target;
  std::map<std::string, std::string> headers;
  std::string body;
};

// The answer to a webhook request whose head already shows it fails the
// check of its kind's own secret (the relay's and Weixin's `authToken`
// travel in the head); none when the head passes or the secret travels in
// the body (Feishu's `verificationToken`). The call's body is not read.
std::optional<Json> webhook_head_refusal(const AssistantStateRecord& record, const WebhookCall& call);

// Runs the webhook request and answers its body.
Json serve_webhook(AppState& state, const WebhookCall& call);

}  // namespace zarvo
