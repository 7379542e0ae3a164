// TaskGroup: background work that uses one owner's data, counted so that the
// owner can wait for it before the data ends. Work joins the group with a
// ticket and leaves it when the ticket is destroyed (after the work ran, or
// when a stopping runtime drops it unrun).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace zarvo {

class TaskGroup {
  struct Counter {
    std::mutex mutex;
    std::condition_variable idle;
    size_t active = 0;
  };

 public:
  class Ticket {
   public:
    explicit Ticket(std::shared_ptr<Counter> counter);
    Ticket(Ticket&&) = default;
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    ~Ticket();

   private:
    std::shared_ptr<Counter> counter_;
  };

  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  // Waits for every piece of work still in the group.
  ~TaskGroup();

  Ticket enter();
  void wait_idle();
  size_t active() const;

 private:
  std::shared_ptr<Counter> counter_ = std::make_shared<Counter>();
};

}  // namespace zarvo
