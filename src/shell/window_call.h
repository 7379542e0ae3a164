// One call of a window command as a shell hands it to the program: the
// command's name, its argument body (JSON, or raw bytes when the page sent
// bytes) and the one-shot path back to the calling page.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Sends exactly one reply; later sends are ignored, so a command that
// answers twice by mistake can never confuse the page's bookkeeping.
class WindowReply {
 public:
  using Sender = std::function<void(Result<Json>)>;
  WindowReply() = default;
  explicit WindowReply(Sender sender) : state_(std::make_shared<State>()) { state_->sender = std::move(sender); }

  void send(Result<Json> outcome) const {
    if (!state_ || state_->sent.exchange(true)) return;
    state_->sender(std::move(outcome));
  }
  bool sent() const { return state_ && state_->sent.load(); }

 private:
  struct State {
    Sender sender;
    std::atomic<bool> sent{false};
  };
  std::shared_ptr<State> state_;
};

struct WindowCall {
  std::string command;
  // The argument body; unset when the page sent raw bytes instead of JSON.
  std::optional<Json> args = Json::object();
  WindowReply reply;
};

}  // namespace zarvo
