// A tool round's files written beside the work that follows it.
#include "agent/round_files_write.h"

#include <utility>

#include "agent/tool_call_effects.h"
#include "core/runtime.h"

namespace zarvo {

void RoundFilesWrite::note_call(std::string_view tool_name, const Json& arguments) {
  if (!tool_call_changes_nothing(tool_name, arguments)) changes_ = true;
}

namespace {

// The round's work is never stopped by the turn's cancellation: what it
// writes lands either way.
PooledWork hand_to_pool(std::function<void()> work) {
  return PooledWork(Runtime::global().blocking_pool(), std::move(work), nullptr);
}

}  // namespace

void RoundFilesWrite::start(std::function<Status()> write) {
  must_land_ = std::exchange(changes_, false);
  auto written = std::make_shared<Status>(ok_status());
  write_ = hand_to_pool([written, write = std::move(write)] { *written = write(); });
  written_ = std::move(written);
}

Status RoundFilesWrite::before_request() {
  if (!std::exchange(must_land_, false)) return ok_status();
  return wait();
}

Status RoundFilesWrite::wait() {
  if (prepared_.valid()) prepared_.join();
  if (!write_.valid()) return ok_status();
  write_.join();
  return std::move(*std::exchange(written_, nullptr));
}

void RoundFilesWrite::prepare(std::function<void()> work) { prepared_ = hand_to_pool(std::move(work)); }

void RoundFilesWrite::read_ahead(std::function<void()> read) { read_ahead_ = hand_to_pool(std::move(read)); }

}  // namespace zarvo
