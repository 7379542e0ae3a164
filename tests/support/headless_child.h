// `zarvo --headless` started as a child process for tests: requests written
// to its standard input, reply and event lines read from its output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "json/json_write.h"

namespace zarvo::testing {

struct HeadlessRun {
  int exit_code = -1;
  std::string out;
};

// A running `zarvo --headless` with pipes to its standard input and output.
struct HeadlessChild {
  pid_t pid = 0;
  int in = -1;
  int out = -1;
};

// Starts `program --headless` in the current environment; pid 0 (and a test
// failure) when it cannot start.
HeadlessChild start_headless(const char* program);
// Writes one request line (with its line break) to the program's input.
void send_line(HeadlessChild& child, const std::string& line);
// Reads the program's output into `pending` until it holds `needle`, then
// drops what came up to the end of that line; false when the output ends or
// `limit` passes first.
bool read_output_until(HeadlessChild& child, std::string& pending, const std::string& needle,
                       std::chrono::milliseconds limit);
// Ends the input, reads the rest of the output and waits for the exit code.
HeadlessRun finish_headless(HeadlessChild& child);
// Runs the program with `input` on its standard input until it exits.
HeadlessRun run_headless(const char* program, const std::string& input);
// One "ipc_invoke" call and its reply line, with the events seen before it.
struct HeadlessExchange {
  Json reply;
  std::vector<std::pair<std::string, Json>> events;
};
// Sends the command with this id and reads lines until its reply (a test
// failure when the output ends first).
HeadlessExchange ask_command(HeadlessChild& child, int id, const char* command, const Json& args);
// The same for "ipc_invoke" of a channel.
HeadlessExchange ask_channel(HeadlessChild& child, int id, const char* channel, const Json& payload);

// The reply lines of an output, keyed by their "id" as compact JSON.
std::map<std::string, Json> replies_by_id(const std::string& out);

}  // namespace zarvo::testing
