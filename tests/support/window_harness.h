// The real window under a virtual X display: starts the program with one of
// its page checks ("--self-test", "--self-test=account") in the test's home,
// waits (bounded) for the check's line, takes a screenshot of the screen and
// closes the window politely.
#pragma once

#include <filesystem>
#include <future>
#include <string>

#include "json/json_write.h"
#include "support/fake_official.h"
#include "support/temp_env.h"

namespace zarvo::testing {

bool program_on_path(const char* program);

struct WindowRun {
  // The exit status of the whole run under xvfb-run (0 when it completed).
  int status = -1;
  // The program's standard output, with a last line "exit=<code>".
  std::string output;
  std::string errors;
  // The page's outcome: the text after "self-test " and that text parsed
  // (a discarded value when there was no such line or it is no JSON).
  std::string line;
  Json result;
  std::filesystem::path screenshot;
};

// Runs `program` with `check_flag` under xvfb-run on a 1400x900 screen,
// waiting at most `limit_seconds` for the check's line. The files of the
// run stay in the test's folder.
// `linger_seconds`: how long the window is left running after the line
// before it is asked to close.
WindowRun run_window_check(const TempEnv& env, const std::string& program, const std::string& check_flag,
                           int limit_seconds = 60, int linger_seconds = 0);

// Whether any log file of the home holds `text`: how a test hears what a
// page said through "debug:ui-log" ("scope=<scope> event=<event>").
bool home_logs_hold(const TempEnv& env, const std::string& text);

// The port a page told through "debug:ui-log" as "scope=<scope>
// event=port-<port>" (the daemon's, bound to any free one); 0 until it has.
int told_port(const TempEnv& env, const std::string& scope);

// The phone of a window check that signs in: once the service has sent a
// code to `phone`, it is written to `inbox` (a workspace file the page
// reads). Gives up when the window run ends first.
void deliver_sms_code(const FakeOfficial& service, const std::string& phone, const std::filesystem::path& inbox,
                      const std::future<WindowRun>& run);

}  // namespace zarvo::testing
