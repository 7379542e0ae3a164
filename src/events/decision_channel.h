// A one-value channel between the code that decides a review docket and the
// code that waits for the decision. The sender delivers at most one value;
// dropping it unsent closes the channel, and sending to a receiver that is
// gone is skipped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "json/json_write.h"

namespace zarvo {

struct DecisionChannelState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Json> value;
  bool closed = false;
};

class DecisionSender {
 public:
  explicit DecisionSender(std::weak_ptr<DecisionChannelState> state) : state_(std::move(state)) {}
  DecisionSender(DecisionSender&&) = default;
  DecisionSender& operator=(DecisionSender&&) = default;
  DecisionSender(const DecisionSender&) = delete;
  DecisionSender& operator=(const DecisionSender&) = delete;
  ~DecisionSender();

  // False when the receiver is gone or a value was already sent.
  bool send(Json value);

 private:
  std::weak_ptr<DecisionChannelState> state_;
};

enum class DecisionWait { Received, Closed, TimedOut };

class DecisionReceiver {
 public:
  explicit DecisionReceiver(std::shared_ptr<DecisionChannelState> state) : state_(std::move(state)) {}

  // Waits up to `timeout` for the decision; on Received, `out` holds it.
  DecisionWait wait_for(std::chrono::milliseconds timeout, Json& out);

 private:
  std::shared_ptr<DecisionChannelState> state_;
};

// A connected pair.
std::pair<DecisionSender, DecisionReceiver> make_decision_channel();

}  // namespace zarvo
