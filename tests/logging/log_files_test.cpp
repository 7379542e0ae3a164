#include <gtest/gtest.h>
#include <zstd.h>

#include <thread>

#include "logging/log_writer.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

AppLogRecord record_of(LogSource source, std::string message) {
  AppLogRecord r;
  r.ts = "1";
  r.source = source;
  r.category = "test";
  r.event = "test.event";
  r.message = std::move(message);
  r.build = current_build_info();
  return r;
}

std::string zstd_decompress(const std::string& packed) {
  unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) return "<bad frame>";
  std::string out(size, '\0');
  size_t n = ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size());
  if (ZSTD_isError(n)) return "<bad frame>";
  out.resize(n);
  return out;
}

std::vector<fs::path> archives_of(const fs::path& dir, const std::string& channel) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(channel + "-", 0) == 0) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Runs the writer over `records` and waits until it has ended.
void run_writer(const fs::path& data, const LogSettings& settings, std::vector<AppLogRecord> records) {
  LogQueue queue;
  std::thread writer([&] { write_log_files(data, settings, queue); });
  for (auto& r : records) queue.push(std::move(r));
  queue.close();
  writer.join();
}

TEST(LogFiles, ChannelsBySource) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  run_writer(data, LogSettings{},
             {record_of(LogSource::kHost, "h"), record_of(LogSource::kDaemon, "d"),
              record_of(LogSource::kUploadQueue, "u"), record_of(LogSource::kRenderer, "r")});
  std::string host = testing::read_file(current_log_path(data, "host"));
  EXPECT_NE(host.find("\"message\":\"h\""), std::string::npos);
  EXPECT_NE(host.find("\"message\":\"d\""), std::string::npos);
  EXPECT_EQ(std::count(host.begin(), host.end(), '\n'), 2);
  EXPECT_NE(testing::read_file(data / "logs" / "current" / "upload-queue.ndjson").find("\"u\""), std::string::npos);
  EXPECT_NE(testing::read_file(current_log_path(data, "renderer")).find("\"r\""), std::string::npos);
}

TEST(LogFiles, RotationAtTheLimitKeepsFiveReadableArchives) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  LogSettings settings;
  settings.max_file_mb = 1;
  const size_t limit = 1048576;

  // A current file of exactly the limit is rotated before the next record.
  fs::create_directories(data / "logs" / "current");
  testing::write_file(current_log_path(data, "host"), std::string(limit, 'x'));
  testing::write_file(current_log_path(data, "renderer"), std::string(limit - 1, 'y'));
  run_writer(data, settings, {record_of(LogSource::kHost, "after"), record_of(LogSource::kRenderer, "one more")});
  auto first = archives_of(log_archive_dir(data), "host");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].extension(), ".zst");
  EXPECT_EQ(zstd_decompress(testing::read_file(first[0])), std::string(limit, 'x'));
  EXPECT_TRUE(archives_of(log_archive_dir(data), "renderer").empty());
  EXPECT_GT(fs::file_size(current_log_path(data, "renderer")), limit);

  // Five more rotations: six in all, five archives kept, the oldest gone.
  std::vector<AppLogRecord> records;
  for (int round = 0; round < 5; ++round) {
    records.push_back(record_of(LogSource::kHost, "round" + std::to_string(round) + std::string(limit, 'p')));
    records.push_back(record_of(LogSource::kHost, "trigger"));
  }
  records.push_back(record_of(LogSource::kRenderer, "rotates the renderer once"));
  run_writer(data, settings, std::move(records));
  auto kept = archives_of(log_archive_dir(data), "host");
  ASSERT_EQ(kept.size(), 5u);
  for (const auto& path : kept) {
    EXPECT_EQ(path.extension(), ".zst");
    std::string text = zstd_decompress(testing::read_file(path));
    EXPECT_NE(text.find("\"event\":\"test.event\""), std::string::npos) << path;
  }
  EXPECT_EQ(zstd_decompress(testing::read_file(kept[0])).find(std::string(limit, 'x')), std::string::npos);
  // The renderer channel's archives are counted apart (it rotated once).
  EXPECT_EQ(archives_of(log_archive_dir(data), "renderer").size(), 1u);
}

TEST(LogFiles, QueueClosesWithTheLastSender) {
  testing::TempEnv env;
  auto handle = spawn_log_writer(env.app_data(), LogSettings{});
  EXPECT_TRUE(handle.sender.send(record_of(LogSource::kHost, "x")));
  EXPECT_TRUE(handle.sender.queue()->wait_idle(std::chrono::seconds(10)));
  handle.sender = LogSender();
  handle.thread->join();
  EXPECT_NE(testing::read_file(current_log_path(env.app_data(), "host")).find("\"x\""), std::string::npos);
}

// How many of this process's open descriptors lead to `path`.
size_t open_descriptors_of(const fs::path& path) {
  size_t count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    fs::path target = fs::read_symlink(entry.path(), ec);
    if (!ec && target == path) ++count;
  }
  return count;
}

// The current file stays open between records (one open per channel, not one
// per record); a file moved away from outside is written anew at its path.
TEST(LogFiles, CurrentFileStaysOpenBetweenRecords) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  LogQueue queue;
  std::thread writer([&] { write_log_files(data, LogSettings{}, queue); });
  for (int i = 0; i < 100; ++i) queue.push(record_of(LogSource::kHost, "r" + std::to_string(i)));
  ASSERT_TRUE(queue.wait_idle(std::chrono::seconds(10)));
  fs::path host = fs::canonical(current_log_path(data, "host"));
  EXPECT_EQ(open_descriptors_of(host), 1u);
  EXPECT_NE(testing::read_file(host).find("\"r99\""), std::string::npos) << "written through, nothing held back";

  fs::rename(host, data / "moved.ndjson");
  // The path is looked at again once a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  queue.push(record_of(LogSource::kHost, "after"));
  ASSERT_TRUE(queue.wait_idle(std::chrono::seconds(10)));
  queue.close();
  writer.join();
  EXPECT_NE(testing::read_file(current_log_path(data, "host")).find("\"after\""), std::string::npos);
  EXPECT_EQ(open_descriptors_of(host), 0u) << "closed when the writer ends";
}

}  // namespace
}  // namespace zarvo
