// The scripted model server of the live scenarios: an OpenAI-style chat
// endpoint on 127.0.0.1 that answers each request with the next scripted
// reply (a text or a tool call as a stream, a cut-off stream, an error
// status), then "Done" once the script is used up, and records every
// request body. Its thread is woken and joined when it goes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_result.h"

namespace probe {

struct ScriptedReply {
  enum class Kind { text, tool_call, cut_off, error };
  Kind kind = Kind::text;
  std::string text;            // text: the answer; error: the body's message
  std::string tool_name;       // tool_call
  std::string tool_arguments;  // tool_call: JSON text
  int status = 400;            // error

  static ScriptedReply answer(std::string text) { return {Kind::text, std::move(text), "", "", 200}; }
  static ScriptedReply call(std::string name, std::string arguments) {
    return {Kind::tool_call, "", std::move(name), std::move(arguments), 200};
  }
  static ScriptedReply cut() { return {Kind::cut_off, "", "", "", 200}; }
  static ScriptedReply failure(int status, std::string message) {
    return {Kind::error, std::move(message), "", "", status};
  }
};

// The bytes of one scripted reply on the wire, head and body: a stream when
// the request asked for one, else one JSON answer.
std::string scripted_reply_bytes(const ScriptedReply& reply, bool stream);

class ScriptedModelServer {
 public:
  static Result<std::unique_ptr<ScriptedModelServer>> start(std::vector<ScriptedReply> script);
  ~ScriptedModelServer();
  ScriptedModelServer(const ScriptedModelServer&) = delete;
  ScriptedModelServer& operator=(const ScriptedModelServer&) = delete;

  // "http://127.0.0.1:<port>/v1", the base URL a model setting names.
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
  std::vector<std::string> requests() const;

 private:
  ScriptedModelServer() = default;
  void serve(int listener, std::vector<ScriptedReply> script);

  uint16_t port_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace probe
