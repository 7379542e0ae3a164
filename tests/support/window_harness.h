// The real window under a virtual X display: starts the program with one of
// its page checks ("--self-test", "--self-test=account") in the test's home,
// waits (bounded) for the check's line, takes a screenshot of the screen and
// closes the window politely.
#pragma once

#include <filesystem>
#include <string>

#include "json/json_write.h"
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

// Runs `program` with `check_flag` under xvfb-run on a 1400x900 screen. The
// files of the run stay in the test's folder.
WindowRun run_window_check(const TempEnv& env, const std::string& program, const std::string& check_flag);

}  // namespace zarvo::testing
