// A scripted image service on 127.0.0.1 for the provider request tests: each
// request is recorded (method, path with query, headers, body, form parts)
// and answered by the first scripted reply whose path it matches, in order.
#pragma once

#include <httplib.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/json_parse.h"
#include "support/loopback_server.h"

namespace zarvo::testing {

struct SeenPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

struct SeenRequest {
  std::string method;
  std::string path;  // with the query
  std::map<std::string, std::string> headers;
  std::string body;
  std::vector<SeenPart> parts;
  Json json() const { return parse_bounded_json(body).value_or(Json()); }
};

struct ScriptedReply {
  std::string path_prefix;  // "" matches every path
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

class ImageServer {
 public:
  ImageServer() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      SeenRequest seen;
      seen.method = req.method;
      seen.path = req.path;
      if (!req.params.empty()) {
        std::string query;
        for (const auto& [k, v] : req.params) query += (query.empty() ? "?" : "&") + k + "=" + v;
        seen.path += query;
      }
      for (const auto& [k, v] : req.headers) seen.headers[k] = v;
      seen.body = req.body;
      for (const auto& [name, file] : req.files)
        seen.parts.push_back({name, file.filename, file.content_type, file.content});
      seen_.push_back(std::move(seen));
      for (auto it = replies_.begin(); it != replies_.end(); ++it) {
        if (req.path.rfind(it->path_prefix, 0) != 0) continue;
        res.status = it->status;
        res.set_content(it->body, it->content_type);
        replies_.erase(it);
        return;
      }
      res.status = 599;
      res.set_content("no scripted reply", "text/plain");
    };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    port_ = serve_on_loopback(server_, thread_);
  }
  ~ImageServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void script(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
  }
  std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::deque<ScriptedReply> replies_;
  std::vector<SeenRequest> seen_;
};

}  // namespace zarvo::testing
