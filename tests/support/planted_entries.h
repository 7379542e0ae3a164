// What the agent's commands may leave at a name the app reads in the
// workspace, for tests of those reads: a link to the person's folder or
// file, a named pipe, or a huge sparse file (no disk used).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace zarvo::testing {

enum class PlantedEntry { LinkToFolder, LinkToFile, Pipe, SparseFile };

// A name for a test's trace: "a link to the person's folder", "a pipe", …
const char* planted_entry_name(PlantedEntry kind);

// Whatever stands at `at` replaced by the entry (its folder made): a link to
// `target`, a pipe, or a sparse file of `sparse_bytes`. Whether it was made
// (a test failure when not).
bool plant_entry(const std::filesystem::path& at, PlantedEntry kind, const std::filesystem::path& target = {},
                 uint64_t sparse_bytes = uint64_t{128} << 20);

// Whether `file` is `place` or lies below it (both relative, as written).
bool at_or_below(const std::filesystem::path& file, const std::filesystem::path& place);

// Runs `read` on a thread of its own and waits for it the way a turn is
// waited for; none when it had not ended by then. A read still held on a
// pipe at `pipe` is then let go by opening the pipe for writing, so the test
// fails instead of hanging.
template <class T>
std::optional<T> read_ended(const std::function<T()>& read, const std::filesystem::path& pipe) {
  auto done = std::make_shared<std::promise<T>>();
  std::future<T> result = done->get_future();
  std::thread([done, read] { done->set_value(read()); }).detach();
  if (result.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return result.get();
  for (int i = 0; i < 100 && result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  return std::nullopt;
}

}  // namespace zarvo::testing
