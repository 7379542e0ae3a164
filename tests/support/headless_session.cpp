// Reading a headless program's output lines as they arrive.
#include "support/headless_session.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

namespace zarvo::testing {

HeadlessSession::HeadlessSession(const char* program) : child_(start_headless(program)) {}

HeadlessSession::~HeadlessSession() {
  if (child_.pid) finish();
}

void HeadlessSession::call(int id, const std::string& channel, const Json& payload, const char* cmd) {
  std::string line =
      Json{{"id", id}, {"cmd", cmd}, {"args", {{"channel", channel}, {"payload", payload}}}}.dump() + "\n";
  ASSERT_EQ(write(child_.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
}

void HeadlessSession::call_together(const std::vector<std::tuple<int, std::string, Json>>& calls) {
  std::string lines;
  for (const auto& [id, channel, payload] : calls)
    lines +=
        Json{{"id", id}, {"cmd", "ipc_invoke"}, {"args", {{"channel", channel}, {"payload", payload}}}}.dump() + "\n";
  ASSERT_EQ(write(child_.in, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
}

Json HeadlessSession::command(int id, const char* cmd, const Json& args) {
  std::string line = Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
  EXPECT_EQ(write(child_.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  return reply(id);
}

Json HeadlessSession::wait_for(const std::function<bool(const Json&)>& match, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  size_t seen = 0;
  while (true) {
    for (; seen < lines_.size(); ++seen)
      if (match(lines_[seen])) return lines_[seen];
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || child_.pid == 0) break;
    pollfd fd{child_.out, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    ssize_t n = read(child_.out, buffer, sizeof(buffer));
    if (n <= 0) break;
    take(std::string(buffer, n));
  }
  ADD_FAILURE() << "no matching line in time";
  return nullptr;
}

Json HeadlessSession::reply(int id, std::chrono::seconds limit) {
  return wait_for([id](const Json& line) { return line.contains("id") && line["id"] == id; }, limit);
}

Json HeadlessSession::invoke(int id, const std::string& channel, const Json& payload) {
  call(id, channel, payload);
  return reply(id);
}

int HeadlessSession::finish() {
  HeadlessRun rest = finish_headless(child_);
  child_.pid = 0;
  take(rest.out);
  return rest.exit_code;
}

std::vector<Json> HeadlessSession::events(const std::string& name) const {
  std::vector<Json> out;
  for (const Json& line : lines_)
    if (line.value("event", "") == name) out.push_back(line.value("payload", Json()));
  return out;
}

void HeadlessSession::take(const std::string& text) {
  pending_ += text;
  size_t end;
  while ((end = pending_.find('\n')) != std::string::npos) {
    Json value = Json::parse(pending_.substr(0, end), nullptr, false);
    if (!value.is_discarded()) lines_.push_back(std::move(value));
    pending_.erase(0, end + 1);
  }
}

Json reply_value(const Json& reply) {
  EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
  return reply.value("value", Json());
}

}  // namespace zarvo::testing
