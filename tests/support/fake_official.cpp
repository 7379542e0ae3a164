// The fake official service: accounts, issued secrets, switches and the
// request log behind one lock; every reply is built under it, and only a
// stalled request, a held chat reply and the pauses of a paced one wait (on
// a condition the stop also wakes).
#include "support/fake_official.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>

#include "helpers/text_basics.h"
#include "support/loopback_server.h"
#include "helpers/text_encodings.h"
#include "helpers/time_ids.h"

namespace zarvo::testing {

namespace {

constexpr char kApiRoot[] = "/zarvo/v1";

Json envelope_ok(Json data) { return {{"success", true}, {"code", 0}, {"message", "ok"}, {"data", std::move(data)}}; }

Json envelope_fail(const std::string& code, const std::string& message, Json data = nullptr) {
  return {{"success", false}, {"code", code}, {"message", message}, {"data", std::move(data)}};
}

std::string base64url(std::string_view bytes) {
  std::string text = encode_base64(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

// A member of a request body as trimmed text; empty when absent or no text.
std::string body_text(const Json& body, const char* key) {
  if (!body.is_object()) return {};
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return {};
  return trim_text(it->get<std::string>());
}

}  // namespace

Json OfficialRequest::json() const { return Json::parse(body, nullptr, false); }

struct FakeOfficial::Impl {
  enum class Kind { access, refresh, api_key };
  struct Secret {
    Kind kind;
    std::string name;
    std::string user_id;
    long long expires_at_s = 0;  // access tokens only
    bool expired = false;
    bool revoked = false;
  };
  struct User {
    std::string id, phone, nickname;
  };
  struct Key {
    std::string id, name, full, created_at;
    bool is_default = false;
  };
  // What a request's bearer turned out to be.
  struct Bearer {
    const Secret* secret = nullptr;
    bool present = false;
  };

  mutable std::mutex mutex;
  std::condition_variable released;
  bool stopping = false;
  std::set<std::string> stalled_paths;
  size_t stalled_now = 0;
  std::chrono::milliseconds answer_delay{0};
  bool no_default_models = false;
  std::mt19937_64 random{std::random_device{}()};

  std::map<std::string, Secret> secrets;  // by text
  std::vector<std::string> secret_order;
  int access_count = 0, refresh_count = 0, key_count = 0, user_count = 0, log_count = 0;
  std::map<std::string, User> users;  // by phone (or "wechat:<code>")
  std::map<std::string, std::string> sms_codes;
  std::map<std::string, std::vector<Key>> keys;    // by user id, newest last
  std::map<std::string, std::vector<Json>> usage;  // by user id, newest last
  bool without_tokens = false;
  long long lifetime_s = 3600;
  double points = 1234;
  std::string key_prefix = "sk-zarvo-";
  // Empty: a short text, streamed or whole as the request asks.
  std::vector<FakeReply> chat_replies;
  size_t chat_count = 0;
  std::function<FakeReply(const Json&)> chat_answer;
  bool chat_released = false;
  std::vector<TranscriptionReply> transcription_replies;
  std::vector<TranscriptionCall> transcription_log;
  std::vector<OfficialRequest> log;

  // Billing.
  std::optional<std::vector<Json>> products;
  bool billing_failing = false;
  bool notifications_missing = false;
  bool orders_missing = false;
  bool order_list_missing = false;
  bool link_forms = false;
  std::string base_url;
  std::vector<std::string> order_order;
  std::map<std::string, Json> orders;  // by trade number
  int order_count = 0;
  // The WeChat QR sign-in.
  struct WechatLogin {
    std::string state, status = "PENDING";
    Json sign_in;  // issued once, at the confirmation
    int polls = 0;
  };
  std::vector<std::string> wechat_order;
  std::map<std::string, WechatLogin> wechat;
  bool wechat_auto = false;
  // Notifications.
  std::vector<Json> notifications;

  std::string random_hex(size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    while (text.size() < length) {
      uint64_t bits = random();
      for (int i = 0; i < 16 && text.size() < length; ++i, bits >>= 4) text.push_back(kDigits[bits & 15]);
    }
    return text;
  }

  const Secret& remember(const std::string& text, Secret secret) {
    secret_order.push_back(text);
    return secrets.emplace(text, std::move(secret)).first->second;
  }

  std::string issue_jwt(const std::string& user_id, const char* type, long long lifetime) {
    const long long now_s = now_millis() / 1000;
    const Json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    const Json claims = {{"sub", user_id},          {"typ", type},           {"iat", now_s},
                         {"exp", now_s + lifetime}, {"jti", random_hex(16)}, {"appSlug", "zarvo"}};
    return base64url(header.dump()) + "." + base64url(claims.dump()) + "." + base64url(random_hex(32));
  }

  std::string issue_access(const std::string& user_id) {
    std::string token = issue_jwt(user_id, "access", lifetime_s);
    remember(token,
             {Kind::access, "access#" + std::to_string(++access_count), user_id, now_millis() / 1000 + lifetime_s});
    return token;
  }

  std::string issue_refresh(const std::string& user_id) {
    std::string token = issue_jwt(user_id, "refresh", 30LL * 24 * 3600);
    remember(token, {Kind::refresh, "refresh#" + std::to_string(++refresh_count), user_id});
    return token;
  }

  Key& issue_key(const std::string& user_id, const std::string& name, bool is_default) {
    Key key;
    key.full = key_prefix + random_hex(40);
    key.id = "key_" + random_hex(12);
    key.name = name.empty() ? "Default API Key" : name;
    key.created_at = std::to_string(now_millis());
    key.is_default = is_default;
    remember(key.full, {Kind::api_key, "apiKey#" + std::to_string(++key_count), user_id});
    keys[user_id].push_back(key);
    return keys[user_id].back();
  }

  Json key_record(const Key& key) const {
    return {{"id", key.id},
            {"name", key.name},
            {"key_prefix", key.full.substr(0, 12)},
            {"key_last4", key.full.substr(key.full.size() - 4)},
            {"is_active", true},
            {"created_at", key.created_at},
            {"last_used_at", nullptr}};
  }

  User& user_for(const std::string& account) {
    auto it = users.find(account);
    if (it != users.end()) return it->second;
    User user;
    user.id = "user_" + std::to_string(++user_count);
    user.phone = account.rfind("wechat:", 0) == 0 ? "" : account;
    user.nickname = "测试用户" + std::to_string(user_count);
    return users.emplace(account, user).first->second;
  }

  const User* user_by_id(const std::string& id) const {
    for (const auto& [account, user] : users)
      if (user.id == id) return &user;
    return nullptr;
  }

  static Json user_json(const User& user) {
    return {{"id", user.id}, {"phone", user.phone}, {"nickname", user.nickname}, {"name", user.nickname}};
  }

  Json points_json(const User& user) const {
    return {{"points", points},
            {"total_earned", points + 766},
            {"total_spent", 766},
            {"app_id", "zarvo"},
            {"user_id", user.id},
            {"updated_at", "2026-01-01T00:00:00Z"},
            {"pricing",
             {{"unit", "points"},
              {"points_per_yuan", 100},
              {"text_chat_cost", 1},
              {"voice_chat_cost", 2},
              {"rules", Json::object()}}}};
  }

  // A sign-in or refresh answer for this user.
  Json session_answer(const User& user) {
    if (without_tokens) return envelope_ok({{"user", user_json(user)}});
    return envelope_ok({{"access_token", issue_access(user.id)},
                        {"refresh_token", issue_refresh(user.id)},
                        {"token_type", "Bearer"},
                        {"expires_in", lifetime_s},
                        {"user", user_json(user)}});
  }

  Bearer bearer_of(const httplib::Request& request) const {
    Bearer bearer;
    const std::string header = request.get_header_value("Authorization");
    if (header.empty()) return bearer;
    bearer.present = true;
    std::string_view text = header;
    if (text.rfind("Bearer ", 0) == 0) text.remove_prefix(7);
    auto it = secrets.find(std::string(trim_view(text)));
    if (it != secrets.end()) bearer.secret = &it->second;
    return bearer;
  }

  static std::string bearer_name(const Bearer& bearer) {
    if (!bearer.present) return "none";
    return bearer.secret ? bearer.secret->name : "unknown";
  }

  // The user a bearer speaks for, or the 401 answer that refuses it. An API
  // key is good only where `key_allowed`; an access token everywhere but
  // the model endpoint.
  const User* authorize(const Bearer& bearer, bool key_allowed, bool access_allowed, int& status, Json& answer) {
    status = 401;
    if (!bearer.present) {
      answer = envelope_fail("UNAUTHORIZED", "未登录");
      return nullptr;
    }
    const Secret* secret = bearer.secret;
    if (!secret || secret->kind == Kind::refresh || (secret->kind == Kind::api_key && !key_allowed) ||
        (secret->kind == Kind::access && !access_allowed)) {
      answer = envelope_fail("UNAUTHORIZED", "invalid token");
      return nullptr;
    }
    if (secret->kind == Kind::access && (secret->expired || now_millis() / 1000 >= secret->expires_at_s)) {
      answer = envelope_fail("TOKEN_EXPIRED", "token expired");
      return nullptr;
    }
    const User* user = user_by_id(secret->user_id);
    if (!user) {
      answer = envelope_fail("UNAUTHORIZED", "invalid token");
      return nullptr;
    }
    status = 200;
    return user;
  }

  static Json model_items() {
    return Json::array(
        {{{"id", "zarvo-chat"}, {"name", "Zarvo Chat"}, {"capabilities", Json::array({"chat"})}, {"owned_by", "zarvo"}},
         {{"id", "zarvo-reasoner"},
          {"name", "Zarvo Reasoner"},
          {"capabilities", Json::array({"chat"})},
          {"owned_by", "zarvo"}},
         {{"id", "zarvo-embedding"},
          {"name", "Zarvo Embedding"},
          {"capabilities", Json::array({"embedding"})},
          {"owned_by", "zarvo"}}});
  }

  static Json default_model_items() {
    return Json::array(
        {{{"slot_key", "reasoning"}, {"effective_model", {{"model_key", "zarvo-chat"}, {"capability", "chat"}}}},
         {{"slot_key", "embedding"},
          {"effective_model", {{"model_key", "zarvo-embedding"}, {"capability", "embedding"}}}}});
  }

  static Json pricing() {
    return {{"currency", "points"},
            {"groups", Json::array({{{"id", "chat"},
                                     {"name", "对话模型"},
                                     {"models", Json::array({{{"model", "zarvo-chat"},
                                                              {"input_points_per_1k_tokens", 1},
                                                              {"output_points_per_1k_tokens", 2}}})}}})}};
  }

  // Answers a request below the API root (the chat endpoint excepted).
  Json answer(const std::string& method, const std::string& path, const std::multimap<std::string, std::string>& params,
              const Json& body, const Bearer& bearer, int& status) {
    status = 200;
    const bool post = method == "POST";
    if (post && path == "/auth/send-sms-code") {
      const std::string phone = body_text(body, "phone");
      if (phone.empty()) {
        status = 400;
        return envelope_fail("PHONE_REQUIRED", "请输入手机号");
      }
      std::string code;
      do code = std::to_string(100000 + random() % 900000);
      while (code == "000000");
      sms_codes[phone] = code;
      return envelope_ok({{"sent", true}, {"expires_in", 300}});
    }
    if (post && (path == "/auth/login/sms" || path == "/auth/register/sms")) {
      const std::string phone = body_text(body, "phone");
      const std::string code = body_text(body, "code");
      auto sent = sms_codes.find(phone);
      if (phone.empty() || code.empty() || sent == sms_codes.end() || sent->second != code) {
        status = 400;
        return envelope_fail("SMS_CODE_INVALID", "验证码错误或已过期");
      }
      sms_codes.erase(sent);  // a code signs in once
      return session_answer(user_for(phone));
    }
    if (post && path == "/auth/login/wechat") {
      const std::string code = body_text(body, "code");
      if (code.empty() || code == "000000") {
        status = 400;
        return envelope_fail("WECHAT_CODE_INVALID", "微信授权已失效");
      }
      return session_answer(user_for("wechat:" + code));
    }
    if (post && (path == "/auth/refresh" || path == "/auth/refresh-token")) {
      std::string token = body_text(body, "refresh_token");
      if (token.empty() && path == "/auth/refresh") token = body_text(body, "refreshToken");
      if (token.empty()) {
        status = 400;
        return envelope_fail("REFRESH_TOKEN_REQUIRED", "missing refresh token");
      }
      auto it = secrets.find(token);
      if (it == secrets.end() || it->second.kind != Kind::refresh) {
        status = 401;
        return envelope_fail("INVALID_GRANT", "invalid refresh token");
      }
      if (it->second.revoked) {
        status = 401;
        return envelope_fail("INVALID_GRANT", "refresh token revoked", {{"refresh_token", token}});
      }
      const User* user = user_by_id(it->second.user_id);
      if (!user) {
        status = 401;
        return envelope_fail("INVALID_GRANT", "invalid refresh token");
      }
      return session_answer(*user);
    }

    if (method == "GET" && path == "/auth/login/wechat/url") {
      const std::string id = "wxqr-" + random_hex(12);
      wechat_order.push_back(id);
      wechat[id].state = param(params, "state");
      const std::string content = "https://open.weixin.qq.com/connect/qrconnect?appid=zarvo&session=" + id;
      return envelope_ok({{"session_id", id},
                          {"qr_content_url", content},
                          {"url", content},
                          {"expires_in", 120},
                          {"status", "PENDING"},
                          {"enabled", true}});
    }
    if (method == "GET" && path == "/auth/login/wechat/status") {
      auto it = wechat.find(param(params, "session_id"));
      if (it == wechat.end()) {
        status = 404;
        return envelope_fail("WECHAT_LOGIN_NOT_FOUND", "二维码已失效");
      }
      WechatLogin& login = it->second;
      ++login.polls;
      if (wechat_auto) login.status = login.polls == 1 ? "PENDING" : login.polls == 2 ? "SCANNED" : "CONFIRMED";
      Json data = {{"session_id", it->first}, {"status", login.status}};
      if (login.status == "CONFIRMED") {
        if (login.sign_in.is_null()) login.sign_in = session_answer(user_for("wechat-qr:" + it->first))["data"];
        data["auth_payload"] = login.sign_in;
        data["openid"] = "openid-" + it->first;
      }
      return envelope_ok(std::move(data));
    }

    // The model catalogue and the pricing are public; a bearer, when sent,
    // must still be good.
    const bool catalogue =
        method == "GET" && (path == "/models" || path == "/ai/default-models" || path == "/models/pricing");
    if (catalogue) {
      if (bearer.present) {
        Json refused;
        if (!authorize(bearer, true, true, status, refused)) return refused;
      }
      if (path == "/models") return envelope_ok({{"items", model_items()}});
      if (path == "/ai/default-models")
        return envelope_ok({{"items", no_default_models ? Json::array() : default_model_items()}});
      return envelope_ok(pricing());
    }

    Json refused;
    const User* user = authorize(bearer, false, true, status, refused);
    if (!user) return refused;
    if (method == "GET" && (path == "/users/me" || path == "/me")) return envelope_ok(user_json(*user));
    if (method == "GET" && path == "/users/me/points") return envelope_ok(points_json(*user));
    if (method == "GET" && path == "/account") {
      return envelope_ok(
          {{"user", user_json(*user)}, {"points", points_json(*user)}, {"api_key_count", keys[user->id].size()}});
    }
    if (method == "GET" && path == "/users/me/ai-usage-logs") {
      Json items = Json::array();
      const auto& records = usage[user->id];
      for (auto it = records.rbegin(); it != records.rend() && items.size() < 30; ++it) items.push_back(*it);
      return envelope_ok({{"items", items}, {"page", 1}, {"limit", 30}, {"total", records.size()}});
    }
    if (method == "GET" && path == "/users/me/api-keys") {
      Json items = Json::array();
      for (const Key& key : keys[user->id]) items.push_back(key_record(key));
      return envelope_ok({{"items", items}});
    }
    if (post && path == "/users/me/api-keys") {
      const Key& key = issue_key(user->id, body_text(body, "name"), false);
      return envelope_ok({{"api_key", key_record(key)}, {"key", key.full}});
    }
    if (post && path == "/users/me/api-keys/ensure-default") {
      // The full text of a key is shown only when it is issued.
      for (const Key& key : keys[user->id])
        if (key.is_default) return envelope_ok({{"api_key", key_record(key)}});
      const Key& key = issue_key(user->id, body_text(body, "name"), true);
      return envelope_ok({{"api_key", key_record(key)}, {"key", key.full}});
    }
    if (Json more = account_answer(method, path, params, body, *user, status); !more.is_null()) return more;
    status = 404;
    return envelope_fail("NOT_FOUND", "not found");
  }

  static std::string param(const std::multimap<std::string, std::string>& params, const std::string& name) {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  }

  Json default_products() const {
    return Json::array({{{"id", "svc-100"}, {"name", "100 积分"}, {"amount", 1.0}, {"points_topup", 100}},
                        {{"id", "svc-2000"}, {"name", "2000 积分"}, {"amount", 18.8}, {"points_topup", 2000}}});
  }

  Json new_order(const std::string& prefix, const Json& body) {
    const std::string number = prefix + std::to_string(++order_count) + random_hex(6);
    Json order = {{"out_trade_no", number},
                  {"status", "PENDING"},
                  {"trade_status", "WAIT_BUYER_PAY"},
                  {"amount", body.is_object() && body.contains("amount") ? body["amount"] : Json(nullptr)},
                  {"subject", body_text(body, "subject")},
                  {"product_id", body.is_object() && body.contains("product_id") ? body["product_id"] : Json(nullptr)},
                  {"created_at", now_millis()}};
    order_order.push_back(number);
    orders[number] = order;
    return order;
  }

  // Billing and notifications of a signed-in account; null when the path is
  // none of them.
  Json account_answer(const std::string& method, const std::string& path,
                      const std::multimap<std::string, std::string>& params, const Json& body, const User&,
                      int& status) {
    const bool post = method == "POST";
    const bool billing = path.rfind("/payments/", 0) == 0 || path.rfind("/billing/", 0) == 0 ||
                         path.rfind("/orders", 0) == 0 || path == "/products" || path == "/wechat/pay/native";
    if (billing && billing_failing) {
      status = 503;
      return envelope_fail("PAYMENT_UNAVAILABLE", "支付服务暂不可用");
    }
    if (billing && orders_missing && post && path != "/payments/products" && path != "/billing/products") {
      status = 404;
      return envelope_fail("NOT_FOUND", "not found");
    }
    if (method == "GET" && (path == "/payments/products" || path == "/billing/products"))
      return envelope_ok({{"items", products ? Json(*products) : default_products()}});
    if (post && path == "/payments/orders/page-pay") {
      Json order = new_order("ZV", body);
      const std::string number = order["out_trade_no"];
      order["payment_form"] = link_forms ? base_url + "/pay/" + number
                                         : "<!doctype html><html><body><form action=\"" + base_url + "/pay/" + number +
                                               "\" method=\"post\"><button>支付宝支付</button></form></body></html>";
      orders[number] = order;
      return envelope_ok(order);
    }
    if (post && path == "/payments/orders/wechat-native") {
      Json order = new_order("WX", body);
      const std::string number = order["out_trade_no"];
      order["code_url"] = "weixin://wxpay/bizpayurl?pr=" + number;
      orders[number] = order;
      return envelope_ok(order);
    }
    if (post && (path == "/billing/orders" || path == "/orders")) return envelope_ok(new_order("BO", body));
    if (method == "GET" && (path == "/billing/orders" || path == "/orders")) {
      if (order_list_missing) {
        status = 404;
        return envelope_fail("NOT_FOUND", "not found");
      }
      Json items = Json::array();
      for (auto it = order_order.rbegin(); it != order_order.rend(); ++it) items.push_back(orders[*it]);
      return envelope_ok({{"items", items}});
    }
    if (method == "GET" && path == "/payments/orders/status") {
      auto it = orders.find(param(params, "out_trade_no"));
      if (it == orders.end()) {
        status = 404;
        return envelope_fail("ORDER_NOT_FOUND", "订单不存在");
      }
      // A status query answers the order's state, not what paying it takes:
      // the WeChat code and the payment form come only with its creation.
      Json order = it->second;
      order.erase("code_url");
      order.erase("payment_form");
      return envelope_ok(order);
    }
    if (notifications_missing && path.rfind("/users/me/notifications", 0) == 0) {
      status = 404;
      return envelope_fail("NOT_FOUND", "not found");
    }
    if (path == "/users/me/notifications" && method == "GET") {
      const bool unread_only = param(params, "unread_only") == "1";
      const std::string limit_text = param(params, "limit");
      const size_t limit = limit_text.empty() ? 100 : std::stoul(limit_text);
      Json items = Json::array();
      size_t unread = 0;
      for (auto it = notifications.rbegin(); it != notifications.rend(); ++it) {
        if (!(*it)["read"].get<bool>()) ++unread;
        if ((unread_only && (*it)["read"].get<bool>()) || items.size() >= limit) continue;
        items.push_back(*it);
      }
      return envelope_ok({{"items", items}, {"unread_count", unread}});
    }
    if (path == "/users/me/notifications/sync" && method == "GET") {
      Json items = Json::array();
      for (auto it = notifications.rbegin(); it != notifications.rend(); ++it) items.push_back(*it);
      return envelope_ok({{"items", items}, {"cursor", "c" + std::to_string(notifications.size())}});
    }
    if (post && path == "/users/me/notifications/read-all") {
      for (Json& notification : notifications) notification["read"] = true;
      return envelope_ok({{"updated", notifications.size()}});
    }
    const std::string prefix = "/users/me/notifications/";
    if (post && path.rfind(prefix, 0) == 0 && path.size() > prefix.size() + 5 &&
        path.compare(path.size() - 5, 5, "/read") == 0) {
      const std::string id = path.substr(prefix.size(), path.size() - prefix.size() - 5);
      for (Json& notification : notifications)
        if (notification["id"] == id) {
          notification["read"] = true;
          return envelope_ok(notification);
        }
      status = 404;
      return envelope_fail("NOT_FOUND", "通知不存在");
    }
    return nullptr;
  }

  // The chat endpoint: an API key of the account as bearer, then the next
  // scripted reply; each answered call is one usage record.
  FakeReply chat(const httplib::Request& request, const Bearer& bearer) {
    int status = 200;
    Json refused;
    const User* user = authorize(bearer, true, false, status, refused);
    if (!user)
      return FakeReply::json(Json{{"error", {{"message", refused["message"]}, {"code", refused["code"]}}}}, status);
    const Json body = Json::parse(request.body, nullptr, false);
    const bool stream = body.is_object() && body.value("stream", Json()) == Json(true);
    constexpr char kText[] = "你好，我是官方模型。";
    const FakeReply reply = chat_answer ? chat_answer(body)
                            : !chat_replies.empty()
                                ? chat_replies[std::min(chat_count++, chat_replies.size() - 1)]
                                : (stream ? openai_text_reply(kText) : FakeReply::json(openai_json_answer(kText)));
    const std::string model =
        body.is_object() && body.value("model", Json()).is_string() ? body["model"].get<std::string>() : "";
    usage[user->id].push_back({{"id", "log_" + std::to_string(++log_count)},
                               {"model", model},
                               {"endpoint", "/chat/completions"},
                               {"total_tokens", 42},
                               {"points", 1},
                               {"status", reply.status < 300 ? "success" : "failed"},
                               {"created_at", now_millis()}});
    return reply;
  }
};

FakeOfficial::FakeOfficial() : impl_(std::make_unique<Impl>()), server_(std::make_unique<httplib::Server>()) {
  // One request per connection: the service stops at once, with no
  // connection left waiting for a next request.
  server_->set_keep_alive_max_count(1);
  auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  server_->Patch(".*", handler);
  port_ = serve_on_loopback(*server_, thread_);
  std::lock_guard lock(impl_->mutex);
  impl_->base_url = base_url();
}

FakeOfficial::~FakeOfficial() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->released.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void FakeOfficial::handle(const httplib::Request& request, httplib::Response& response) {
  OfficialRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  if (recorded.path.rfind(kApiRoot, 0) == 0) recorded.path.erase(0, sizeof(kApiRoot) - 1);
  for (const auto& [name, value] : request.params) {
    if (!recorded.query.empty()) recorded.query += "&";
    recorded.query += name + "=" + value;
  }
  recorded.body = request.body;

  std::unique_lock lock(impl_->mutex);
  const Impl::Bearer bearer = impl_->bearer_of(request);
  recorded.bearer = Impl::bearer_name(bearer);
  const size_t index = impl_->log.size();
  impl_->log.push_back(recorded);

  if (impl_->answer_delay.count() > 0 &&
      impl_->released.wait_for(lock, impl_->answer_delay, [&] { return impl_->stopping; })) {
    response.status = 503;
    return;
  }
  if (impl_->stalled_paths.count(recorded.path)) {
    ++impl_->stalled_now;
    impl_->released.wait(lock, [&] { return impl_->stopping || !impl_->stalled_paths.count(recorded.path); });
    --impl_->stalled_now;
    if (impl_->stopping) {
      response.status = 503;
      return;
    }
  }

  const bool under_root = request.path.rfind(kApiRoot, 0) == 0;
  if (under_root && recorded.path == "/chat/completions" && request.method == "POST") {
    const FakeReply reply = impl_->chat(request, bearer);
    if (reply.stall) {
      impl_->released.wait(lock, [&] { return impl_->stopping || impl_->chat_released; });
      if (impl_->stopping) {
        response.status = 503;
        return;
      }
    }
    impl_->log[index].status = reply.status;
    response.status = reply.status;
    if (reply.chunk_delay.count() > 0) {
      // Paced: written after the handler returned, with the lock released.
      Impl* impl = impl_.get();
      response.set_chunked_content_provider(reply.content_type, [impl, chunks = reply.chunks, delay = reply.chunk_delay,
                                                                 next = size_t{0}](size_t,
                                                                                   httplib::DataSink& sink) mutable {
        std::unique_lock paced(impl->mutex);
        if (next < chunks.size() && !impl->released.wait_for(paced, delay, [impl] { return impl->stopping; }) &&
            sink.is_writable()) {
          paced.unlock();
          if (sink.write(chunks[next].data(), chunks[next].size())) {
            ++next;
            return true;
          }
          return false;
        }
        if (next < chunks.size()) return false;
        paced.unlock();
        sink.done();
        return true;
      });
      return;
    }
    std::string all;
    for (const std::string& chunk : reply.chunks) all += chunk;
    response.set_content(all, reply.content_type);
    return;
  }
  if (under_root && recorded.path == "/audio/transcriptions" && request.method == "POST") {
    TranscriptionCall call;
    call.bearer = recorded.bearer;
    for (const auto& [name, part] : request.files) {
      if (part.filename.empty()) {
        call.fields[name] = part.content;
      } else {
        call.file_name = part.filename;
        call.file_type = part.content_type;
        call.file_bytes = part.content;
      }
    }
    const size_t n = impl_->transcription_log.size();
    impl_->transcription_log.push_back(std::move(call));
    const auto& replies = impl_->transcription_replies;
    const TranscriptionReply reply = replies.empty() ? TranscriptionReply{} : replies[std::min(n, replies.size() - 1)];
    impl_->log[index].status = reply.status;
    response.status = reply.status;
    response.set_content(reply.body, reply.content_type);
    return;
  }
  int status = 404;
  Json answer = envelope_fail("NOT_FOUND", "not found");
  if (under_root)
    answer = impl_->answer(request.method, recorded.path, request.params, Json::parse(request.body, nullptr, false),
                           bearer, status);
  impl_->log[index].status = status;
  response.status = status;
  response.set_content(answer.dump(), "application/json");
}

std::string FakeOfficial::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string FakeOfficial::api_root() const { return base_url() + kApiRoot; }

std::string FakeOfficial::sms_code(const std::string& phone) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->sms_codes.find(phone);
  return it == impl_->sms_codes.end() ? std::string() : it->second;
}

std::string FakeOfficial::secret(const std::string& name) const {
  std::lock_guard lock(impl_->mutex);
  for (const auto& [text, info] : impl_->secrets)
    if (info.name == name) return text;
  return {};
}

std::vector<std::string> FakeOfficial::issued_secrets() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->secret_order;
}

std::string FakeOfficial::secret_name(const std::string& secret) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->secrets.find(secret);
  return it == impl_->secrets.end() ? "unknown" : it->second.name;
}

void FakeOfficial::expire_access_tokens() {
  std::lock_guard lock(impl_->mutex);
  for (auto& [text, info] : impl_->secrets)
    if (info.kind == Impl::Kind::access) info.expired = true;
}

void FakeOfficial::revoke_refresh_tokens() {
  std::lock_guard lock(impl_->mutex);
  for (auto& [text, info] : impl_->secrets)
    if (info.kind == Impl::Kind::refresh) info.revoked = true;
}

void FakeOfficial::delay_answers(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mutex);
  impl_->answer_delay = delay;
}

void FakeOfficial::answer_no_default_models(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->no_default_models = on;
}

void FakeOfficial::stall(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->stalled_paths.insert(path);
}

void FakeOfficial::release(const std::string& path) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stalled_paths.erase(path);
  }
  impl_->released.notify_all();
}

void FakeOfficial::answer_without_tokens(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->without_tokens = on;
}

void FakeOfficial::set_access_lifetime_seconds(long long seconds) {
  std::lock_guard lock(impl_->mutex);
  impl_->lifetime_s = seconds;
}

void FakeOfficial::set_key_prefix(std::string prefix) {
  std::lock_guard lock(impl_->mutex);
  impl_->key_prefix = std::move(prefix);
}

void FakeOfficial::set_points(double points) {
  std::lock_guard lock(impl_->mutex);
  impl_->points = points;
}

void FakeOfficial::script_chat(std::vector<FakeReply> replies) {
  std::lock_guard lock(impl_->mutex);
  impl_->chat_replies = std::move(replies);
  impl_->chat_count = 0;
}

void FakeOfficial::script_chat_by(std::function<FakeReply(const Json& body)> answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->chat_answer = std::move(answer);
}

void FakeOfficial::release_chat() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->chat_released = true;
  }
  impl_->released.notify_all();
}

void FakeOfficial::script_transcriptions(std::vector<TranscriptionReply> replies) {
  std::lock_guard lock(impl_->mutex);
  impl_->transcription_replies = std::move(replies);
}

std::vector<TranscriptionCall> FakeOfficial::transcription_calls() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->transcription_log;
}

std::vector<OfficialRequest> FakeOfficial::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::vector<OfficialRequest> FakeOfficial::requests_to(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<OfficialRequest> found;
  for (const OfficialRequest& request : impl_->log)
    if (request.path == path) found.push_back(request);
  return found;
}

size_t FakeOfficial::stalled_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->stalled_now;
}

}  // namespace zarvo::testing

namespace zarvo::testing {

void FakeOfficial::set_products(std::vector<Json> products) {
  std::lock_guard lock(impl_->mutex);
  impl_->products = std::move(products);
}

void FakeOfficial::fail_billing(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->billing_failing = on;
}

void FakeOfficial::lack_notifications(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->notifications_missing = on;
}

void FakeOfficial::lack_orders(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->orders_missing = on;
}

void FakeOfficial::lack_order_list(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->order_list_missing = on;
}

void FakeOfficial::pay_by_link(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->link_forms = on;
}

std::vector<std::string> FakeOfficial::order_numbers() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->order_order;
}

void FakeOfficial::pay_order(const std::string& trade_no) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->orders.find(trade_no);
  if (it == impl_->orders.end()) return;
  it->second["status"] = "PAID";
  it->second["trade_status"] = "TRADE_SUCCESS";
}

void FakeOfficial::close_order(const std::string& trade_no) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->orders.find(trade_no);
  if (it == impl_->orders.end()) return;
  it->second["status"] = "CLOSED";
  it->second["trade_status"] = "TRADE_CLOSED";
}

std::vector<std::pair<std::string, std::string>> FakeOfficial::wechat_logins() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::pair<std::string, std::string>> logins;
  for (const std::string& id : impl_->wechat_order) logins.emplace_back(id, impl_->wechat.at(id).state);
  return logins;
}

void FakeOfficial::scan_wechat_login(const std::string& id) {
  std::lock_guard lock(impl_->mutex);
  if (auto it = impl_->wechat.find(id); it != impl_->wechat.end()) it->second.status = "SCANNED";
}

void FakeOfficial::confirm_wechat_login(const std::string& id) {
  std::lock_guard lock(impl_->mutex);
  if (auto it = impl_->wechat.find(id); it != impl_->wechat.end()) it->second.status = "CONFIRMED";
}

void FakeOfficial::advance_wechat_logins_on_poll(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->wechat_auto = on;
}

std::string FakeOfficial::add_notification(const std::string& title, const std::string& body) {
  std::lock_guard lock(impl_->mutex);
  const std::string id = "n" + std::to_string(impl_->notifications.size() + 1);
  impl_->notifications.push_back(
      {{"id", id}, {"title", title}, {"body", body}, {"read", false}, {"created_at", now_millis()}});
  return id;
}

bool FakeOfficial::notification_read(const std::string& id) const {
  std::lock_guard lock(impl_->mutex);
  for (const Json& notification : impl_->notifications)
    if (notification["id"] == id) return notification["read"].get<bool>();
  return false;
}

}  // namespace zarvo::testing
