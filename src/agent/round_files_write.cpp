// A tool round's files written beside the work that follows it.
#include "agent/round_files_write.h"

#include <utility>

#include "agent/tool_call_effects.h"

namespace zarvo {

void RoundFilesWrite::note_call(std::string_view tool_name, const Json& arguments) {
  if (!tool_call_changes_nothing(tool_name, arguments)) changes_ = true;
}

void RoundFilesWrite::start(std::function<Status()> write) {
  must_land_ = std::exchange(changes_, false);
  write_ = std::async(std::launch::async, std::move(write));
}

Status RoundFilesWrite::before_request() {
  if (!std::exchange(must_land_, false)) return ok_status();
  return wait();
}

Status RoundFilesWrite::wait() {
  if (prepared_.valid()) prepared_.get();
  if (!write_.valid()) return ok_status();
  return write_.get();
}

void RoundFilesWrite::prepare(std::function<void()> work) {
  prepared_ = std::async(std::launch::async, std::move(work));
}

void RoundFilesWrite::read_ahead(std::function<void()> read) {
  read_ahead_ = std::async(std::launch::async, std::move(read));
}

}  // namespace zarvo
