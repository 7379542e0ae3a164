#include "helpers/run_limit_watch.h"

#include <chrono>

#include "core/runtime.h"
#include "helpers/process_tree.h"

namespace zarvo {

namespace {

// How often the tree is looked at: often while the run is young (a fork
// loop that starts at once), then less, as each look reads the process
// table. With a control group the kernel holds the count and the memory,
// and the tree is read only for the CPU time.
constexpr auto kYoungLookInterval = std::chrono::milliseconds(20);
constexpr auto kLookInterval = std::chrono::milliseconds(50);
constexpr int kYoungLooks = 50;
constexpr int kLooksPerTreeReadWithGroup = 10;

}  // namespace

RunLimitWatch::RunLimitWatch(pid_t root, const RunLimits& limits, std::optional<RunCgroup> group,
                             std::function<void()> end_tree, Looker looker)
    : root_(root),
      limits_(limits),
      group_(std::move(group)),
      end_tree_(std::move(end_tree)),
      waiting_thread_looks_(looker == Looker::kWaitingThread),
      next_look_(std::chrono::steady_clock::now()) {
  if (looker == Looker::kOwnThread) thread_ = std::thread([this] { watch(); });
}

std::chrono::milliseconds RunLimitWatch::look_interval() {
  return ++young_looks_ < kYoungLooks ? kYoungLookInterval : kLookInterval;
}

std::chrono::milliseconds RunLimitWatch::look_when_due() {
  constexpr auto kNoLook = std::chrono::hours(1);
  if (!waiting_thread_looks_) return kNoLook;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_look_) {
    // Rounded up, so the wait never ends just before the look is due.
    return std::chrono::ceil<std::chrono::milliseconds>(next_look_ - now);
  }
  const RunLimitHit hit = look();
  if (hit != RunLimitHit::kNone) {
    waiting_thread_looks_ = false;
    hit_.store(hit);
    end_tree_();
    return kNoLook;
  }
  const auto interval = look_interval();
  next_look_ = now + interval;
  return interval;
}

void RunLimitWatch::go_on_alone() {
  if (!waiting_thread_looks_) return;
  waiting_thread_looks_ = false;
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  thread_ = std::thread([this] { watch(); });
}

RunLimitWatch::~RunLimitWatch() { stop(); }

void RunLimitWatch::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (group_) {
    // A bound met in the run's last moment still names the run's end.
    if (hit_.load() == RunLimitHit::kNone) {
      const RunLimitHit last = run_cgroup_limit_hit(*group_);
      if (last != RunLimitHit::kNone) hit_.store(last);
    }
    // The folders go once the kernel lets them, off the caller's path (a
    // member ends only once it has left the group).
    spawn_blocking([group = *group_] { remove_run_cgroup(group); });
  }
}

RunLimitHit RunLimitWatch::look() {
  if (group_) {
    const RunLimitHit hit = run_cgroup_limit_hit(*group_);
    if (hit != RunLimitHit::kNone) return hit;
    const bool kernel_counts = !group_->pids_dir.empty() && !group_->memory_dir.empty();
    if (kernel_counts && ++looks_ % kLooksPerTreeReadWithGroup != 0) return RunLimitHit::kNone;
  }
  const ProcessTreeUsage usage = process_tree_usage(root_);
  if (usage.processes > limits_.max_processes) return RunLimitHit::kProcesses;
  if (usage.memory_bytes > limits_.max_memory_bytes) return RunLimitHit::kMemory;
  if (usage.cpu_seconds > static_cast<double>(limits_.max_cpu_seconds)) return RunLimitHit::kCpuTime;
  return RunLimitHit::kNone;
}

void RunLimitWatch::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    const RunLimitHit hit = look();
    if (hit != RunLimitHit::kNone) {
      hit_.store(hit);
      end_tree_();
      return;
    }
    lock.lock();
    wake_.wait_for(lock, look_interval(), [&] { return stopping_; });
  }
}

}  // namespace zarvo
