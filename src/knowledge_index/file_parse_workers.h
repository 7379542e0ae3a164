// The threads a source walk parses its files on while the walk goes on: a
// few of its own (never the blocking pool, whose jobs must not wait for one
// another, and the walk waits for these), each with its own catalog
// connection for the parse-cache lookups, opened on first use and released
// when the thread ends. The walk hands the results on in its own order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "knowledge_index/catalog_connection.h"

namespace zarvo {

// How many threads parse beside a walk: the variable
// "ZARVO_INDEX_PARSE_THREADS" when it holds a whole number from 0 to 16 (0:
// the walk parses each file itself), else the processors less one, at most 6.
size_t file_parse_thread_count();

class FileParseWorkers {
 public:
  using Job = std::function<void(std::optional<CatalogConnection>& db)>;

  // The threads run under `cancel`, the walk's cancel flag.
  FileParseWorkers(size_t threads, const std::atomic<bool>* cancel);
  // Drops the jobs not begun and waits for the running ones.
  ~FileParseWorkers();
  FileParseWorkers(const FileParseWorkers&) = delete;
  FileParseWorkers& operator=(const FileParseWorkers&) = delete;

  void post(Job job);

 private:
  void run(const std::atomic<bool>* cancel);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zarvo
