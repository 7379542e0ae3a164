// Counting a group's work and waiting for it.
#include "core/task_group.h"

namespace zarvo {

TaskGroup::Ticket::Ticket(std::shared_ptr<Counter> counter) : counter_(std::move(counter)) {
  std::lock_guard lock(counter_->mutex);
  ++counter_->active;
}

TaskGroup::Ticket::~Ticket() {
  if (!counter_) return;  // moved from
  std::lock_guard lock(counter_->mutex);
  if (--counter_->active == 0) counter_->idle.notify_all();
}

TaskGroup::~TaskGroup() { wait_idle(); }

TaskGroup::Ticket TaskGroup::enter() { return Ticket(counter_); }

void TaskGroup::wait_idle() {
  std::unique_lock lock(counter_->mutex);
  counter_->idle.wait(lock, [&] { return counter_->active == 0; });
}

size_t TaskGroup::active() const {
  std::lock_guard lock(counter_->mutex);
  return counter_->active;
}

}  // namespace zarvo
