// A fake official service on 127.0.0.1 for tests: sign-in by SMS code (and
// registration, and a WeChat authorization code), token refresh, the user,
// points, usage logs, API keys, models, default models, pricing, the account
// summary and the streamed "/chat/completions", all under "<base>/zarvo/v1"
// and answered in the service's envelope {success, code, message, data}.
//
// Every secret it issues is a fresh random-looking text (access and refresh
// tokens as JSON Web Tokens with an "exp" claim, API keys "sk-…"), and it
// knows which is which: the request log names the bearer of each request
// ("access#2", "apiKey#1", "refresh#1", "none", "unknown"), so a test can say
// which credential the program sent without reading secrets. Switches make it
// misbehave the way a real service does: tokens that expire, refresh tokens
// that are revoked, a path that stalls, a sign-in that answers success
// without tokens.
//
//   FakeOfficial service;
//   settings["zarvo_official_base_url"] = service.base_url();
//   ... "zarvo-auth:send-sms-code" {"phone": "13800000000"} ...
//   ... "zarvo-auth:login-sms" {"phone": ..., "code": service.sms_code("13800000000")} ...
//   service.requests_to("/auth/refresh").size()
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json/json_write.h"
#include "support/fake_provider.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zarvo::testing {

// One speech-to-text request ("/audio/transcriptions"): its bearer, its
// plain form fields and its file part.
struct TranscriptionCall {
  std::string bearer;
  std::map<std::string, std::string> fields;
  std::string file_name;
  std::string file_type;
  std::string file_bytes;
};

// One scripted answer of "/audio/transcriptions".
struct TranscriptionReply {
  int status = 200;
  std::string body = R"({"text":"你好"})";
  std::string content_type = "application/json";
};

// One request the service received.
struct OfficialRequest {
  std::string method;
  // The path below the API root ("/users/me/points"), or the whole path when
  // the request was not under it.
  std::string path;
  std::string query;
  // The name of the issued secret sent as bearer ("access#2", "apiKey#1",
  // "refresh#1"), "none" without an authorization header, "unknown" for a
  // bearer the service never issued.
  std::string bearer;
  std::string body;
  // The status the service answered (0 while a stalled request waits).
  int status = 0;
  Json json() const;
};

class FakeOfficial {
 public:
  FakeOfficial();
  // Stops at once, also with requests held by a stalled path.
  ~FakeOfficial();
  FakeOfficial(const FakeOfficial&) = delete;
  FakeOfficial& operator=(const FakeOfficial&) = delete;

  // "http://127.0.0.1:<port>": the address for "zarvo_official_base_url".
  std::string base_url() const;
  // base_url() followed by "/zarvo/v1".
  std::string api_root() const;

  // The code last "sent" to this phone by "/auth/send-sms-code"; empty when
  // none was sent. "000000" is never a right code.
  std::string sms_code(const std::string& phone) const;

  // The text of an issued secret by its log name ("access#1"); empty when no
  // such secret was issued.
  std::string secret(const std::string& name) const;
  // Every secret issued so far (tokens and keys), for scans of files.
  std::vector<std::string> issued_secrets() const;
  // The log name of a secret text ("unknown" when it was never issued).
  std::string secret_name(const std::string& secret) const;

  // Switches.
  // Every access token issued so far answers 401 on every path from now on;
  // tokens issued later are good.
  void expire_access_tokens();
  // Every refresh token issued so far is refused with 401 from now on (the
  // refused token is echoed in the reply body, as careless services do).
  void revoke_refresh_tokens();
  // Every request waits this long before it is answered (none by default);
  // the stop answers 503 at once.
  void delay_answers(std::chrono::milliseconds delay);
  // "/ai/default-models" answers an empty list while on.
  void answer_no_default_models(bool on);
  // Requests to this path (below the API root) wait until release() or the
  // service stops; the stop answers nothing.
  void stall(const std::string& path);
  void release(const std::string& path);
  // Sign-in and refresh answer 200 and success, but carry no tokens.
  void answer_without_tokens(bool on);
  // The lifetime of access tokens issued from now on (3600 s by default).
  void set_access_lifetime_seconds(long long seconds);
  // The start of the API keys issued from now on ("sk-zarvo-" by default;
  // another form, such as "zk-", matches no rule of the log redaction).
  void set_key_prefix(std::string prefix);
  // The balance reported by "/users/me/points" (1234 by default).
  void set_points(double points);
  // Billing. The products of "/payments/products" and "/billing/products"
  // (two of its own by default; an empty list answers an empty list).
  void set_products(std::vector<Json> products);
  // Every billing path answers 503 while on.
  void fail_billing(bool on);
  // The notification paths answer 404 "not found" while on, as a service
  // without them does.
  void lack_notifications(bool on);
  // The paths that create orders answer 404 "not found" while on, as a
  // service without them does.
  void lack_orders(bool on);
  // The paths that list orders answer 404 "not found" while on.
  void lack_order_list(bool on);
  // Page-pay orders carry a link ("<base>/pay/<number>") as their payment
  // form instead of an HTML form.
  void pay_by_link(bool on);
  // The orders created so far, oldest first (their trade numbers).
  std::vector<std::string> order_numbers() const;
  // The order is paid ("PAID") or closed ("CLOSED") from now on.
  void pay_order(const std::string& trade_no);
  void close_order(const std::string& trade_no);

  // The WeChat QR sign-in ("/auth/login/wechat/url" and ".../status"): the
  // ids of the logins started so far and the state each was started with.
  std::vector<std::pair<std::string, std::string>> wechat_logins() const;
  // The person scanned the code / confirmed in WeChat: later polls answer
  // "SCANNED" / "CONFIRMED" (with the sign-in data, issued once).
  void scan_wechat_login(const std::string& id);
  void confirm_wechat_login(const std::string& id);
  // Instead: each poll of a login moves it one step on (PENDING, SCANNED,
  // CONFIRMED), as a person does who scans at once.
  void advance_wechat_logins_on_poll(bool on);

  // Notifications of "/users/me/notifications" (every account sees them);
  // the id of the new one.
  std::string add_notification(const std::string& title, const std::string& body);
  // Whether the notification is marked read.
  bool notification_read(const std::string& id) const;

  // Replies of "/chat/completions" in order of arrival, the last repeating;
  // none (the default): a short text, streamed when the request asks for a
  // stream, else one JSON answer. A reply's chunks are sent whole, or one
  // by one after its `chunk_delay` when it has one (the stream ends early
  // when the client goes away or the service stops). A reply with `stall`
  // is held, nothing sent, until release_chat() or the stop; `cut` is not
  // used here.
  void script_chat(std::vector<FakeReply> replies);
  // Instead of the script: each reply of "/chat/completions" is chosen by
  // its request's parsed body (called under the service's lock, so it must
  // not call the service).
  void script_chat_by(std::function<FakeReply(const Json& body)> answer);
  // Sends the held chat replies, and every later one at once.
  void release_chat();

  // Answers of "/audio/transcriptions" in order of arrival, the last
  // repeating; none (the default): {"text": "你好"}.
  void script_transcriptions(std::vector<TranscriptionReply> replies);
  // The speech-to-text requests received, in order.
  std::vector<TranscriptionCall> transcription_calls() const;
  // The request log, in order of arrival.
  std::vector<OfficialRequest> requests() const;
  // The requests to one path below the API root (any method).
  std::vector<OfficialRequest> requests_to(const std::string& path) const;
  // The number of requests that arrived and are held by a stalled path.
  size_t stalled_count() const;

 private:
  struct Impl;
  void handle(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<Impl> impl_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace zarvo::testing
