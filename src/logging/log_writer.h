// The log writer: one thread that alone appends records to the current file
// of their channel under "logs/current" and rotates a full file into a zstd
// archive under "logs/archive", keeping the newest few archives per channel.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/result.h"
#include "logging/log_record.h"
#include "logging/log_settings.h"

namespace zarvo {

// The unbounded many-to-one record queue between producers and the writer.
class LogQueue {
 public:
  // False once the queue is closed (the record is dropped).
  bool push(AppLogRecord record);
  // Waits for the next record; false when the queue is closed and empty.
  bool pop(AppLogRecord& out);
  // Marks the record taken by the last pop as written.
  void done_one();
  void close();
  // Waits until every queued record has been written (for readers of the
  // files, such as tests); false on time-out.
  bool wait_idle(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable idle_;
  std::deque<AppLogRecord> records_;
  size_t in_flight_ = 0;
  bool closed_ = false;
};

// The sending end: the queue closes when the last copy is gone.
class LogSender {
 public:
  LogSender() = default;
  explicit LogSender(std::shared_ptr<LogQueue> queue);
  bool send(AppLogRecord record) const;
  LogQueue* queue() const { return queue_.get(); }

 private:
  struct Closer {
    std::shared_ptr<LogQueue> queue;
    ~Closer() {
      if (queue) queue->close();
    }
  };
  std::shared_ptr<LogQueue> queue_;
  std::shared_ptr<Closer> closer_;
};

struct LogWriterHandle {
  LogSender sender;
  std::shared_ptr<std::thread> thread;
};

// Starts the writer thread on a new queue.
LogWriterHandle spawn_log_writer(std::filesystem::path data_dir, LogSettings settings);
// The writer thread's body: runs until the queue is closed and drained.
void write_log_files(const std::filesystem::path& data_dir, const LogSettings& settings, LogQueue& queue);
// data_dir/logs/current/<channel>.ndjson
std::filesystem::path current_log_path(const std::filesystem::path& data_dir, std::string_view channel);
std::filesystem::path log_archive_dir(const std::filesystem::path& data_dir);
// One zstd frame of `bytes`.
Result<std::string> compress_zstd(std::string_view bytes, int level);

}  // namespace zarvo
