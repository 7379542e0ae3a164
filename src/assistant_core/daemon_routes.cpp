// Choosing the route group of a daemon request and serving the local groups.
#include "assistant_core/daemon_routes.h"

#include <algorithm>

#include "accounts/accounts_api.h"
#include "assistant_core/assistant_state_access.h"
#include "assistant_core/daemon_route_names.h"
#include "assistant_core/daemon_status_view.h"
#include "assistant_core/daemon_token.h"
#include "assistant_core/daemon_webhooks.h"
#include "chat/chat_channel.h"
#include "core/local_program_work.h"
#include "file_refs/opened_files.h"
#include "helpers/text_basics.h"
#include "json/json_parse.h"
#include "json/json_reader.h"
#include "logging/redaction.h"
#include "knowledge/knowledge_import_api.h"
#include "commerce/brand_workspace_http.h"

namespace zarvo {

namespace {

struct RouteReply {
  uint16_t status = 200;
  std::string reason = "OK";
  // None: a 204 without a body.
  std::optional<Json> body;
};

RouteReply ok_reply(Json body) { return RouteReply{200, "OK", std::move(body)}; }
RouteReply no_content() { return RouteReply{204, "No Content", std::nullopt}; }
RouteReply failure_reply(uint16_t status, std::string reason, const std::string& error) {
  return RouteReply{status, std::move(reason), Json{{"error", error}, {"success", false}}};
}
RouteReply bad_request(const std::string& error) { return failure_reply(400, "Bad Request", error); }
RouteReply unauthorized() { return failure_reply(401, "Unauthorized", "assistant daemon token required"); }

RouteReply from_route_reply(const DaemonRouteReply& reply) {
  if (reply.status == 204) return RouteReply{204, reply.reason, std::nullopt};
  return RouteReply{reply.status, reply.reason, reply.body};
}

bool in_group(const std::string& path, std::string_view base) {
  return path == base || (path.starts_with(base) && path.size() > base.size() && path[base.size()] == '/');
}

// The groups the browser capture plug-in posts to: the knowledge import
// (with the brand workspace) and the accounts import.
bool is_capture_plugin_path(const std::string& path) {
  return in_group(path, "/api/knowledge") || in_group(path, "/api/accounts");
}

std::string reply_bytes(const RouteReply& reply, const DaemonRequest& request) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (reply.body) headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  if (auto origin = allowed_cors_origin(request.http.head.headers, is_capture_plugin_path(request.http.route_path))) {
    headers.emplace_back("Access-Control-Allow-Origin", *origin);
    headers.emplace_back("Vary", "Origin");
    headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    headers.emplace_back("Access-Control-Allow-Headers", "Content-Type, Authorization, X-Auth-Token");
    headers.emplace_back("Access-Control-Max-Age", "600");
    headers.emplace_back("Access-Control-Allow-Private-Network", "true");
  }
  return build_http_response(reply.status, reply.reason, headers, reply.body ? json_compact_text(*reply.body) : "");
}

// The host of an http(s) URL, lower-cased ("[::1]" with its brackets); none
// for another scheme or no URL at all.
std::optional<std::string> http_url_host(std::string_view url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string scheme = text_ascii_lower(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view host;
  if (rest.starts_with('[')) {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, close + 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  if (host.empty()) return std::nullopt;
  return text_ascii_lower(host);
}

RouteReply forbidden(const std::string& error) { return failure_reply(403, "Forbidden", error); }

// The caller table's refusal of the channel or route `asked` stands for,
// none where it lets the request through; without a table nothing passes.
std::optional<RouteReply> refused_route(const DaemonRouteContext& context, std::string_view asked) {
  if (!context.refusal) return forbidden("assistant daemon route is not available");
  if (auto refused = context.refusal(*context.state, asked, Json())) return forbidden(*refused);
  return std::nullopt;
}

bool is_local_page(std::string_view url) {
  auto host = http_url_host(url);
  return host && (*host == "localhost" || *host == "127.0.0.1" || *host == "[::1]");
}

bool all_of_chars(std::string_view text, bool (*is_char)(char)) {
  return std::all_of(text.begin(), text.end(), is_char);
}

// A browser extension's own origin, exactly: "chrome-extension://" and an
// id of 32 letters a to p (Chrome, Edge), or "moz-extension://" and a UUID
// (Firefox); nothing after it.
bool is_extension_origin(std::string_view value) {
  if (value.starts_with("chrome-extension://")) {
    std::string_view id = value.substr(19);
    return id.size() == 32 && all_of_chars(id, [](char c) { return c >= 'a' && c <= 'p'; });
  }
  if (value.starts_with("moz-extension://")) {
    std::string_view id = value.substr(16);
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      const char c = id[i];
      if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
  }
  return false;
}

std::string page_header(const std::map<std::string, std::string>& headers) {
  if (auto origin = headers.find("origin"); origin != headers.end()) return trim_text(origin->second);
  if (auto referer = headers.find("referer"); referer != headers.end()) return trim_text(referer->second);
  return {};
}

RouteReply serve_browser_ipc(const DaemonRouteContext& context, const DaemonRequest& request) {
  const std::string& method = request.http.head.method;
  const std::string& path = request.http.route_path;
  if (method == "GET" && path == "/api/ipc/health") return ok_reply(Json{{"success", true}});
  if (method == "OPTIONS") return no_content();
  if (!presents_daemon_token(request.http.head.headers, context.token->get())) return unauthorized();
  bool invoke = method == "POST" && path == "/api/ipc/invoke";
  bool send = method == "POST" && path == "/api/ipc/send";
  if (!invoke && !send)
    return RouteReply{404, "Not Found",
                      Json{{"error", "Browser IPC route not found"}, {"path", path}, {"success", false}}};
  if (!request.peer_loopback || !is_same_device_origin(request.http.head.headers))
    return forbidden("Browser IPC only accepts same-device localhost pages");
  auto body = parse_bounded_json(request.http.body);
  if (!body.ok()) return bad_request("browser IPC request 无法解析: " + body.error());
  auto channel_member = body->is_object() ? body->find("channel") : body->end();
  if (!body->is_object() || channel_member == body->end() || !channel_member->is_string() ||
      is_blank(channel_member->get_ref<const std::string&>()))
    return bad_request("browser IPC request 缺少 channel");
  std::string channel = trim_text(channel_member->get_ref<const std::string&>());
  Json payload;
  if (auto given = body->find("payload"); given != body->end()) payload = std::move(*given);
  // Only the chat channels are sent; any other is answered as invoked, so
  // a channel nothing handles is never reported done.
  if (invoke || !is_chat_turn_channel(channel)) {
    auto value = context.invoke(*context.state, channel, payload);
    if (!value.ok()) return bad_request(value.error());
    return ok_reply(std::move(value).value());
  }
  // Approvals come from the person at the window, never from a local caller.
  if (!context.refusal) return failure_reply(403, "Forbidden", "browser IPC send is not available");
  if (auto refused = context.refusal(*context.state, channel, payload))
    return failure_reply(403, "Forbidden", *refused);
  // The turn is the local program's: its commands run no looser than the
  // program's own would.
  const LocalProgramWork local_program(true);
  auto sent = handle_chat_channel(*context.state, channel, payload);
  if (!sent.ok()) return bad_request(sent.error());
  return ok_reply(Json{{"success", true}});
}

RouteReply serve_accounts(const DaemonRouteContext& context, const DaemonRequest& request) {
  emit_daemon_log("assistant daemon matched route kind: accounts-api");
  const std::string& method = request.http.head.method;
  if (method != "OPTIONS") {
    if (!presents_daemon_token(request.http.head.headers, context.token->get())) return unauthorized();
    if (!request.peer_loopback || !is_capture_plugin_origin(request.http.head.headers))
      return forbidden("Accounts API only accepts same-device localhost pages");
    if (auto asked = accounts_route_asked(method, request.http.raw_target))
      if (auto refused = refused_route(context, *asked)) return std::move(*refused);
  }
  auto reply = serve_accounts_api(*context.state, request.http.head.method, request.http.raw_target, request.http.body);
  if (!reply.ok()) return bad_request(reply.error());
  return from_route_reply(*reply);
}

RouteReply serve_knowledge(const DaemonRouteContext& context, const DaemonRequest& request) {
  emit_daemon_log("assistant daemon matched route kind: knowledge-api");
  const std::string& method = request.http.head.method;
  const std::string& path = request.http.route_path;
  std::string_view sub = std::string_view(path).substr(std::string_view("/api/knowledge").size());
  while (sub.starts_with('/')) sub.remove_prefix(1);
  if (method == "OPTIONS") return no_content();
  if (!presents_daemon_token(request.http.head.headers, context.token->get())) return unauthorized();
  if (!request.peer_loopback || !is_capture_plugin_origin(request.http.head.headers))
    return forbidden("Knowledge API only accepts same-device localhost pages");
  // Each route is judged as the channel it stands for, before its body is read.
  if (auto asked = knowledge_route_asked(method, path))
    if (auto refused = refused_route(context, *asked)) return std::move(*refused);
  // A route that does what a channel does runs that channel through the
  // dispatcher, as the outside caller it is; what a route without a channel
  // opens (a capture's pictures) is opened as an outside caller's file.
  if (!context.invoke) return forbidden("assistant daemon route is not available");
  DaemonChannelCall through = [&context](std::string_view channel, const Json& payload) {
    return context.invoke(*context.state, channel, payload);
  };
  OutsideCallerFiles outside_files(*context.state);
  if (sub == "brand-workspace" || sub.starts_with("brand-workspace/")) {
    auto reply = serve_brand_workspace_http(*context.state, method, std::string(sub), request.http.body, &through);
    if (!reply.ok()) return bad_request(reply.error());
    return from_route_reply(*reply);
  }
  KnowledgeApiAnswer answer = serve_knowledge_import_api(*context.state, method, path, request.http.body, &through);
  if (answer.status == 200) return ok_reply(std::move(answer.body));
  if (answer.status != 404)
    return RouteReply{static_cast<uint16_t>(answer.status), "Bad Request", std::move(answer.body)};
  return RouteReply{404, "Not Found",
                    Json{{"basePath", "/api/knowledge"},
                         {"error", "Knowledge API route not found"},
                         {"path", path},
                         {"success", false}}};
}

RouteReply serve_webhooks(const DaemonRouteContext& context, const DaemonRequest& request) {
  AssistantStateRecord record = read_assistant_state(*context.state).value_or(default_assistant_state());
  std::string kind = webhook_route_kind(record, request.http.route_path);
  emit_daemon_log("assistant daemon matched route kind: " + kind);
  // A webhook with a secret of its own is checked by it; every other one
  // needs the daemon's token, so no web page can start a turn.
  if (!webhook_own_secret(record, kind) && !presents_daemon_token(request.http.head.headers, context.token->get()))
    return unauthorized();
  if (auto refused = refused_route(context, webhook_route_asked(kind))) return std::move(*refused);
  WebhookCall call{kind, request.http.request_line, request.http.raw_target, request.http.head.headers,
                   request.http.body};
  return ok_reply(serve_webhook(*context.state, call));
}

}  // namespace

bool is_same_device_origin(const std::map<std::string, std::string>& headers) {
  std::string value = page_header(headers);
  if (value.empty()) return true;
  return is_local_page(value);
}

bool is_capture_plugin_origin(const std::map<std::string, std::string>& headers) {
  return is_same_device_origin(headers) || is_extension_origin(page_header(headers));
}

std::optional<std::string> allowed_cors_origin(const std::map<std::string, std::string>& headers,
                                               bool capture_plugin_route) {
  auto origin = headers.find("origin");
  if (origin == headers.end()) return std::nullopt;
  std::string value = trim_text(origin->second);
  if (value.empty()) return std::nullopt;
  if (!is_local_page(value) && !(capture_plugin_route && is_extension_origin(value))) return std::nullopt;
  return value;
}

bool presents_daemon_token(const std::map<std::string, std::string>& headers, const std::string& token) {
  if (token.empty()) return false;
  if (auto auth = headers.find("authorization"); auth != headers.end()) {
    std::string_view value = auth->second;
    if (value.starts_with("Bearer ") && daemon_secret_matches(token, trim_view(value.substr(7)))) return true;
  }
  if (auto header = headers.find("x-auth-token"); header != headers.end())
    return daemon_secret_matches(token, header->second);
  return false;
}

std::optional<DaemonHeadVerdict> judge_daemon_request_head_at_once(const DaemonRouteContext& context,
                                                                   const DaemonRequest& request) {
  const DaemonHeadVerdict authorized{DaemonHeadAccess::Authorized, {}};
  const DaemonHeadVerdict open{DaemonHeadAccess::Open, {}};
  const std::string& method = request.http.head.method;
  const std::string& path = request.http.route_path;
  if (presents_daemon_token(request.http.head.headers, context.token->get())) return authorized;
  if (in_group(path, "/api/ipc")) {
    if ((method == "GET" && path == "/api/ipc/health") || method == "OPTIONS") return open;
    return DaemonHeadVerdict{DaemonHeadAccess::Refused, reply_bytes(unauthorized(), request)};
  }
  if (in_group(path, "/api/accounts") || in_group(path, "/api/knowledge")) {
    if (method == "OPTIONS") return open;
    return DaemonHeadVerdict{DaemonHeadAccess::Refused, reply_bytes(unauthorized(), request)};
  }
  // A webhook's verdict reads the assistant's state.
  return std::nullopt;
}

DaemonHeadVerdict judge_daemon_request_head(const DaemonRouteContext& context, const DaemonRequest& request) {
  if (auto verdict = judge_daemon_request_head_at_once(context, request)) return std::move(*verdict);
  const DaemonHeadVerdict authorized{DaemonHeadAccess::Authorized, {}};
  const DaemonHeadVerdict open{DaemonHeadAccess::Open, {}};
  auto refused = [&](const RouteReply& reply) {
    return DaemonHeadVerdict{DaemonHeadAccess::Refused, reply_bytes(reply, request)};
  };
  const std::string& path = request.http.route_path;
  AssistantStateRecord record = read_assistant_state(*context.state).value_or(default_assistant_state());
  std::string kind = webhook_route_kind(record, path);
  if (!webhook_own_secret(record, kind)) return refused(unauthorized());
  WebhookCall call{kind, request.http.request_line, request.http.raw_target, request.http.head.headers, {}};
  if (auto refusal = webhook_head_refusal(record, call)) return refused(ok_reply(std::move(*refusal)));
  // Feishu's secret is in the body: the whole request is checked by it.
  return kind == "feishu" ? open : authorized;
}

std::string serve_daemon_request(const DaemonRouteContext& context, const DaemonRequest& request) {
  const std::string& path = request.http.route_path;
  RouteReply reply;
  if (in_group(path, "/api/ipc")) {
    reply = serve_browser_ipc(context, request);
  } else if (in_group(path, "/api/accounts")) {
    reply = serve_accounts(context, request);
  } else if (in_group(path, "/api/knowledge")) {
    reply = serve_knowledge(context, request);
  } else {
    reply = serve_webhooks(context, request);
  }
  // Whatever a route answers (a report a person typed a key into, a log
  // line that quotes one), no credential leaves in clear.
  if (reply.body) redact_credentials_in(*reply.body);
  return reply_bytes(reply, request);
}

}  // namespace zarvo
