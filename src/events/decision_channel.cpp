// The one-value decision channel.
#include "events/decision_channel.h"

namespace zarvo {

DecisionSender::~DecisionSender() {
  if (auto state = state_.lock()) {
    std::lock_guard lock(state->mutex);
    state->closed = true;
    state->changed.notify_all();
  }
}

bool DecisionSender::send(Json value) {
  auto state = state_.lock();
  if (!state) return false;
  std::lock_guard lock(state->mutex);
  if (state->closed || state->value) return false;
  state->value = std::move(value);
  state->closed = true;
  state->changed.notify_all();
  return true;
}

DecisionWait DecisionReceiver::wait_for(std::chrono::milliseconds timeout, Json& out) {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_for(lock, timeout, [&] { return state_->closed || state_->value.has_value(); });
  if (state_->value) {
    out = std::move(*state_->value);
    state_->value.reset();
    return DecisionWait::Received;
  }
  return state_->closed ? DecisionWait::Closed : DecisionWait::TimedOut;
}

std::pair<DecisionSender, DecisionReceiver> make_decision_channel() {
  auto state = std::make_shared<DecisionChannelState>();
  return {DecisionSender(state), DecisionReceiver(state)};
}

}  // namespace zarvo
