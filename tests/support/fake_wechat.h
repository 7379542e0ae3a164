// A fake WeChat official account platform on 127.0.0.1: access tokens for the
// accounts it knows ("/cgi-bin/token"), image material uploads
// ("/cgi-bin/material/add_material", a multipart form) and drafts
// ("/cgi-bin/draft/add"), answered as WeChat does (errcode and errmsg on a
// refusal, status 200 either way). It remembers every request, upload and
// draft.
//
// The program reads the platform's address once, from
// ZARVO_WECHAT_API_BASE_URL, so a test program shares one fake
// (`shared_fake_wechat()`, which sets the variable before anything asks)
// and each test starts with `reset()`.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json/json_write.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zarvo::testing {

struct WechatRequest {
  std::string method;
  std::string path;
  // The query as sent, percent-encoding kept.
  std::string raw_query;
  std::string body;
};

struct WechatUpload {
  std::string field;
  std::string file_name;
  std::string content_type;
  std::string bytes;
};

class FakeWechat {
 public:
  FakeWechat();
  ~FakeWechat();
  FakeWechat(const FakeWechat&) = delete;
  FakeWechat& operator=(const FakeWechat&) = delete;

  // "http://127.0.0.1:<port>".
  std::string base_url() const;

  // Forgets the accounts, tokens and everything received.
  void reset();
  // An account whose credentials get a token.
  void add_account(const std::string& app_id, const std::string& secret);
  // The tokens issued so far, for scans of files and logs.
  std::vector<std::string> issued_tokens() const;
  // Uploads answer an error while on.
  void refuse_uploads(bool on);

  std::vector<WechatRequest> requests() const;
  std::vector<WechatRequest> requests_to(const std::string& path) const;
  std::vector<WechatUpload> uploads() const;
  // The parsed bodies of the drafts created.
  std::vector<Json> drafts() const;

 private:
  struct Impl;
  void handle(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<Impl> impl_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// One fake for the whole test program, with ZARVO_WECHAT_API_BASE_URL set to
// it before its first use.
FakeWechat& shared_fake_wechat();

}  // namespace zarvo::testing
