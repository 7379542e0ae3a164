// The fake WeChat platform: its accounts, tokens and records behind one lock.
#include "support/fake_wechat.h"

#include <httplib.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "support/loopback_server.h"

namespace zarvo::testing {

struct FakeWechat::Impl {
  mutable std::mutex mutex;
  std::map<std::string, std::string> accounts;  // app id -> secret
  std::vector<std::string> tokens;
  bool refusing_uploads = false;
  int media_count = 0;
  std::vector<WechatRequest> log;
  std::vector<WechatUpload> uploads;
  std::vector<Json> drafts;

  bool token_known(const std::string& token) const {
    for (const std::string& issued : tokens)
      if (issued == token) return true;
    return false;
  }
};

namespace {

Json refusal(int code, const std::string& message) { return Json{{"errcode", code}, {"errmsg", message}}; }

std::string param(const httplib::Request& request, const char* name) {
  return request.has_param(name) ? request.get_param_value(name) : std::string();
}

}  // namespace

FakeWechat::FakeWechat() : impl_(std::make_unique<Impl>()), server_(std::make_unique<httplib::Server>()) {
  server_->set_keep_alive_max_count(1);
  auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  port_ = serve_on_loopback(*server_, thread_);
}

FakeWechat::~FakeWechat() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeWechat::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeWechat::handle(const httplib::Request& request, httplib::Response& response) {
  std::lock_guard lock(impl_->mutex);
  WechatRequest recorded{request.method, request.path, "", request.body};
  if (auto at = request.target.find('?'); at != std::string::npos) recorded.raw_query = request.target.substr(at + 1);
  impl_->log.push_back(recorded);
  Json answer = refusal(404, "not found");
  if (request.method == "GET" && request.path == "/cgi-bin/token") {
    auto it = impl_->accounts.find(param(request, "appid"));
    if (param(request, "grant_type") != "client_credential") answer = refusal(40002, "invalid grant_type");
    else if (it == impl_->accounts.end()) answer = refusal(40013, "invalid appid");
    else if (it->second != param(request, "secret")) answer = refusal(40125, "invalid appsecret");
    else {
      std::string token = "wxtoken-" + std::to_string(impl_->tokens.size() + 1) + "-a8f3c9d2e7b14f60";
      impl_->tokens.push_back(token);
      answer = Json{{"access_token", token}, {"expires_in", 7200}};
    }
  } else if (request.method == "POST" && request.path == "/cgi-bin/material/add_material") {
    if (!impl_->token_known(param(request, "access_token"))) answer = refusal(40001, "invalid credential");
    else if (impl_->refusing_uploads) answer = refusal(40005, "invalid file type");
    else if (!request.has_file("media")) answer = refusal(41005, "media data missing");
    else {
      const auto file = request.get_file_value("media");
      impl_->uploads.push_back({file.name, file.filename, file.content_type, file.content});
      answer = Json{{"media_id", "thumb-" + std::to_string(++impl_->media_count)},
                    {"url", "http://mmbiz.qpic.cn/cover.png"}};
    }
  } else if (request.method == "POST" && request.path == "/cgi-bin/draft/add") {
    Json body = Json::parse(request.body, nullptr, false);
    if (!impl_->token_known(param(request, "access_token"))) answer = refusal(40001, "invalid credential");
    else if (!body.is_object() || !body.contains("articles")) answer = refusal(44003, "empty news data");
    else {
      impl_->drafts.push_back(body);
      answer = Json{{"media_id", "draft-" + std::to_string(++impl_->media_count)}};
    }
  }
  response.status = 200;
  response.set_content(answer.dump(), "application/json");
}

void FakeWechat::reset() {
  std::lock_guard lock(impl_->mutex);
  impl_->accounts.clear();
  impl_->tokens.clear();
  impl_->refusing_uploads = false;
  impl_->log.clear();
  impl_->uploads.clear();
  impl_->drafts.clear();
}

void FakeWechat::add_account(const std::string& app_id, const std::string& secret) {
  std::lock_guard lock(impl_->mutex);
  impl_->accounts[app_id] = secret;
}

std::vector<std::string> FakeWechat::issued_tokens() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->tokens;
}

void FakeWechat::refuse_uploads(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->refusing_uploads = on;
}

std::vector<WechatRequest> FakeWechat::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::vector<WechatRequest> FakeWechat::requests_to(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<WechatRequest> found;
  for (const WechatRequest& request : impl_->log)
    if (request.path == path) found.push_back(request);
  return found;
}

std::vector<WechatUpload> FakeWechat::uploads() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->uploads;
}

std::vector<Json> FakeWechat::drafts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->drafts;
}

FakeWechat& shared_fake_wechat() {
  static FakeWechat* fake = [] {
    auto* made = new FakeWechat();
    ::setenv("ZARVO_WECHAT_API_BASE_URL", made->base_url().c_str(), 1);
    return made;
  }();
  return *fake;
}

}  // namespace zarvo::testing
