// The daemon's routes: the browser IPC routes ("/api/ipc"), the Accounts API
// ("/api/accounts"), the knowledge import API ("/api/knowledge") and, for
// every other path, the webhooks. Every route but the health check and the
// preflight answers of the local groups needs the daemon's token (a webhook
// with a secret of its own is checked by that instead); the channel routes
// also need a loopback peer and a same-device page (for the knowledge and
// accounts routes, a browser extension's origin too: the capture plug-in).
// The token is checked on the head already, and again on the whole request.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "assistant_core/daemon_listener.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The current token of the running daemon (a rotation replaces it).
struct DaemonTokenCell {
  std::mutex mutex;
  std::string token;
  std::string get() {
    std::lock_guard lock(mutex);
    return token;
  }
  void set(std::string value) {
    std::lock_guard lock(mutex);
    token = std::move(value);
  }
};

// The channel dispatcher as an outside caller sees it (handed in by the
// commands layer, which owns the dispatcher).
using DaemonChannelInvoker = std::function<Result<Json>(AppState&, std::string_view, const Json&)>;
// The dispatcher's caller table for an outside caller: its refusal text for
// a channel and payload, none where it lets the call through.
using DaemonChannelRefusal = std::function<std::optional<std::string>(const AppState&, std::string_view, const Json&)>;

struct DaemonRouteContext {
  AppState* state = nullptr;
  DaemonChannelInvoker invoke;
  // Asked before a sent chat channel runs (a tool confirmation is the
  // user's); without it nothing is sent.
  DaemonChannelRefusal refusal;
  std::shared_ptr<DaemonTokenCell> token;
};

// Whether the Origin (else the Referer) names a page of this device: http or
// https on localhost, 127.0.0.1 or [::1]. Absent or blank passes; "null" and
// anything else fail.
bool is_same_device_origin(const std::map<std::string, std::string>& headers);
// The same check for the routes the browser capture plug-in posts to
// (/api/knowledge, /api/accounts): a same-device page, or a browser
// extension's own origin ("chrome-extension://" and its 32-letter id,
// "moz-extension://" and its UUID).
bool is_capture_plugin_origin(const std::map<std::string, std::string>& headers);
// The Origin to echo in the cross-origin headers: a same-device page, or on
// the capture plug-in's routes an extension's origin.
std::optional<std::string> allowed_cors_origin(const std::map<std::string, std::string>& headers,
                                               bool capture_plugin_route);
// Whether the request presents the daemon's token (Bearer or X-Auth-Token).
bool presents_daemon_token(const std::map<std::string, std::string>& headers, const std::string& token);

// The verdict on a request's head, before its body is read: the token (or a
// webhook's own secret in the head) authorizes it; the health check, a
// preflight and a webhook whose secret is in its body are open; any other is
// refused with the answer the whole request would get.
DaemonHeadVerdict judge_daemon_request_head(const DaemonRouteContext& context, const DaemonRequest& request);
// The same verdict where it needs no wait (the token, the app's own route
// groups); none for a webhook, whose verdict reads the assistant's state.
std::optional<DaemonHeadVerdict> judge_daemon_request_head_at_once(const DaemonRouteContext& context,
                                                                   const DaemonRequest& request);

// The reply bytes of one request.
std::string serve_daemon_request(const DaemonRouteContext& context, const DaemonRequest& request);

}  // namespace zarvo
