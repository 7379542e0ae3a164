// The parse threads of a source walk.
#include "knowledge_index/file_parse_workers.h"

#include <algorithm>
#include <cstdlib>

#include "core/cancel_scope.h"

namespace zarvo {

size_t file_parse_thread_count() {
  if (const char* text = std::getenv("ZARVO_INDEX_PARSE_THREADS"); text && *text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end == '\0' && value >= 0 && value <= 16) return static_cast<size_t>(value);
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp<size_t>(processors > 1 ? processors - 1 : 1, 1, 6);
}

FileParseWorkers::FileParseWorkers(size_t threads, const std::atomic<bool>* cancel) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this, cancel] { run(cancel); });
}

FileParseWorkers::~FileParseWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void FileParseWorkers::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void FileParseWorkers::run(const std::atomic<bool>* cancel) {
  CancelScope scope(cancel);
  std::optional<CatalogConnection> db;
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job(db);
  }
}

}  // namespace zarvo
