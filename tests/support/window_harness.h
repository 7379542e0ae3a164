// The real window under a virtual X display: starts the program with one of
// the page checks of tests/window/checks ("--self-test" the general one,
// "--self-test=account" checks/account.js) in the test's home, waits
// (bounded) for the check's line, takes a screenshot of the screen and closes
// the window politely. The program carries no check of its own: the harness
// writes the check's whole script (the prelude, the helper files it names,
// the check) into the test's folder and hands it over with
// "--self-test-script=<file>", which only a build with the window tests
// (ZARVO_WINDOW_SELF_TESTS) honours.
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
  // The exit status of the whole run on its own Xvfb display (0 when it completed).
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

// The folder of the page checks: one "<check>.js" each, the prelude
// ("prelude.js") and the helper files checks share.
std::filesystem::path window_checks_dir();

// The whole script handed to the window for `check` ("page" for the general
// one): "prelude.js", then each file the check names on a line
// "// with: <file>.js", then `preamble` (values the test hands the page, such
// as "const rounds = 3;"), then "<check>.js". Empty when a file is missing.
std::string page_check_script(const std::string& check, const std::string& preamble = "");

// Runs `program` with the check `check_flag` names ("--self-test" or
// "--self-test=<check>") on an Xvfb display of its own (1400x900), waiting at most
// `limit_seconds` for the check's line. The files of the run stay in the
// test's folder.
// `linger_seconds`: how long the window is left running after the line
// before it is asked to close. `preamble`: see page_check_script.
WindowRun run_window_check(const TempEnv& env, const std::string& program, const std::string& check_flag,
                           int limit_seconds = 60, int linger_seconds = 0, const std::string& preamble = "");

// The file in which the run of `check_flag` finds the number of its display
// (written once Xvfb has picked it): how a test that drives the display from
// outside, as a person's keyboard would, finds it.
std::filesystem::path window_display_file(const TempEnv& env, const std::string& check_flag);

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
