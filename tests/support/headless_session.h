// A running `zarvo --headless` read line by line as its output arrives, for
// tests whose calls must run in order: the shell runs received calls at
// once, so such a test waits for each reply before it sends the next call.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "json/json_write.h"
#include "support/headless_child.h"

namespace zarvo::testing {

class HeadlessSession {
 public:
  explicit HeadlessSession(const char* program);
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  // Sends one channel call ("ipc_invoke" unless another command is named).
  void call(int id, const std::string& channel, const Json& payload, const char* cmd = "ipc_invoke");
  // The same for several calls of (id, channel, payload), their lines sent in
  // one write, so that the program reads them in one piece.
  void call_together(const std::vector<std::tuple<int, std::string, Json>>& calls);
  // Reads until a line satisfies `match` (20 s unless another limit is
  // given); that line, else null and a test failure.
  Json wait_for(const std::function<bool(const Json&)>& match, std::chrono::seconds limit = std::chrono::seconds(20));
  // The reply line of the call with this id.
  Json reply(int id, std::chrono::seconds limit = std::chrono::seconds(20));
  // call() then reply().
  Json invoke(int id, const std::string& channel, const Json& payload);
  // One window command with its own arguments, then its reply.
  Json command(int id, const char* cmd, const Json& args);
  // Ends the input; the program answers what it received and exits. The
  // exit code.
  int finish();

  const std::vector<Json>& lines() const { return lines_; }
  // The program's process id (0 once it was finished).
  pid_t pid() const { return child_.pid; }
  // The payloads of the event lines of one name, in order.
  std::vector<Json> events(const std::string& name) const;

 private:
  void take(const std::string& text);

  HeadlessChild child_;
  std::string pending_;
  std::vector<Json> lines_;
};

// The "value" of a reply line, with a test failure when the call failed.
Json reply_value(const Json& reply);

}  // namespace zarvo::testing
