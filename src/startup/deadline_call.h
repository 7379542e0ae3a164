// Waiting for blocking work on the main thread at most until a deadline, so
// that a dead network cannot hold the window back.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace zarvo {

// Runs `work` on a thread of its own and waits for it until `deadline`. None
// when it has not finished by then: the thread ends on its own later, its
// answer dropped, so `work` must own everything it uses.
template <class T>
std::optional<T> run_until(std::chrono::steady_clock::time_point deadline, std::function<T()> work) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> future = promise->get_future();
  std::thread([promise, work = std::move(work)] { promise->set_value(work()); }).detach();
  if (future.wait_until(deadline) != std::future_status::ready) return std::nullopt;
  return future.get();
}

}  // namespace zarvo
